import { describe, expect, it } from 'vitest';
import {
  alignWords,
  compareKey,
  foldAccents,
  gradeSentence,
  gradeWord,
  normalizeAnswer,
  sameWord,
  stripNotes,
  tokenize,
} from './compare';

describe('normalizeAnswer', () => {
  it.each([
    ['  Comment ÇA va ?', 'comment ça va'],
    ['¿Cómo estás?', 'cómo estás'],
    ['« Bonjour », dit-il…', 'bonjour dit-il'],
    ['L’école', "l'école"],
    ['l‘eau `x', "l'eau 'x"],
    ['a\t\n  b', 'a b'],
    ['(note) "quoted"; a:b!', 'note quoted a b'],
    ['well—done - yes', 'well—done - yes'],
    // decomposed input is composed first
    ['e\u0301cole', 'école'],
  ])('%j → %j', (input, expected) => {
    expect(normalizeAnswer(input)).toBe(expected);
  });
});

describe('foldAccents', () => {
  it.each([
    ['école', undefined, 'ecole'],
    ['école', 'fr', 'ecole'],
    ['müller', 'de', 'mueller'],
    ['müller', 'fr', 'muller'],
    ['straße', 'de', 'strasse'],
    ['straße', 'en', 'straße'],
    ['österreich', 'de', 'oesterreich'],
    ['ñandú', 'es', 'nandu'],
  ])('%s in %s → %s', (text, lang, expected) => {
    expect(foldAccents(text, lang)).toBe(expected);
  });
});

describe('compareKey and sameWord', () => {
  it.each([
    ['L’école', 'ecole'],
    ['les parents', 'parents'],
    ['to be', 'be'],
    ['Das Haus', 'haus'],
    ['la la', 'la'],
    ['la', 'la'],
    ['une une maison', 'une maison'],
  ])('compareKey(%j) = %j', (text, key) => {
    expect(compareKey(text)).toBe(key);
  });

  it.each([
    ['la table', 'table', true],
    ['une maison', 'maison', true],
    ['una casa', 'casa', false],
    ['Crème', 'creme', true],
    ['der Hund', 'die Hund', true],
    ['cat', 'cats', false],
  ])('sameWord(%j, %j) = %s', (a, b, same) => {
    expect(sameWord(a, b)).toBe(same);
  });
});

describe('gradeWord', () => {
  it.each([
    ['Ecole', 'École', 'fr', 'accents'],
    ['ecole', "l'école", 'fr', 'wrong'],
    ['comment ça va', 'Comment ça va ?', 'fr', 'exact'],
    ['Strasse', 'Straße', 'de', 'accents'],
    ['Muenchen', 'München', 'de', 'accents'],
    ['Munchen', 'München', 'de', 'wrong'],
    ['Strasse', 'Straße', 'fr', 'wrong'],
    ['', 'École', 'fr', 'wrong'],
    ['  ?! ', 'École', 'fr', 'wrong'],
    ['l’école', "L'école", 'fr', 'exact'],
  ])('%j against %j in %s: %s', (answer, expected, lang, verdict) => {
    expect(gradeWord(answer, expected, lang)).toBe(verdict);
  });
});

describe('tokenize', () => {
  it.each([
    ['The cat is in the garden.', ['The', 'cat', 'is', 'in', 'the', 'garden']],
    ['¿Cómo estás ?', ['Cómo', 'estás']],
    ['C’est « là » !', ["C'est", 'là']],
    ['   ', []],
    ['bien-être', ['bien-être']],
  ])('%j', (text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
  });
});

describe('alignWords', () => {
  const marks = (words: { word: string; ok: boolean }[]) => words.map((w) => `${w.word}:${w.ok ? 1 : 0}`).join(' ');

  it('matches German spellings and ignores punctuation', () => {
    const aligned = alignWords('Ich heisse Anna', 'Ich heiße Anna.', 'de');
    expect(marks(aligned.answer)).toBe('Ich:1 heisse:1 Anna:1');
    expect(marks(aligned.expected)).toBe('Ich:1 heiße:1 Anna:1');
  });

  it('marks a missing and an extra word', () => {
    const aligned = alignWords('the cat is in big garden', 'The cat is in the garden.', 'en');
    expect(marks(aligned.answer)).toBe('the:1 cat:1 is:1 in:1 big:0 garden:1');
    expect(marks(aligned.expected)).toBe('The:1 cat:1 is:1 in:1 the:0 garden:1');
  });

  it('follows a longest common subsequence, not the first match', () => {
    // Greedy matching of the first "a" would lose "b c".
    const aligned = alignWords('b c a', 'a b c', 'en');
    expect(marks(aligned.expected)).toBe('a:0 b:1 c:1');
    expect(marks(aligned.answer)).toBe('b:1 c:1 a:0');
  });

  it('on a tie skips the answer word first', () => {
    const aligned = alignWords('x y', 'y x', 'en');
    expect(marks(aligned.answer)).toBe('x:0 y:1');
    expect(marks(aligned.expected)).toBe('y:1 x:0');
  });
});

describe('gradeSentence', () => {
  it.each([
    ['the cat is in garden', 5 / 6, 'close'],
    ['The cat is in the big garden', 1, 'close'],
    ['', 0, 'wrong'],
    ['the cat is in the garden', 1, 'exact'],
    ['the dog is in the house', 4 / 6, 'wrong'],
  ])('%j against "The cat is in the garden.": %f, %s', (answer, ratio, verdict) => {
    const grade = gradeSentence(answer, 'The cat is in the garden.', 'en');
    expect(grade.ratio).toBeCloseTo(ratio, 10);
    expect(grade.verdict).toBe(verdict);
    expect(grade.expected.map((w) => w.word)).toEqual(['The', 'cat', 'is', 'in', 'the', 'garden']);
  });

  it('gives ratio 0 for an expected text without words', () => {
    expect(gradeSentence('', ' ?! ', 'fr')).toMatchObject({ ratio: 0, verdict: 'wrong', expected: [] });
  });
});

describe('stripNotes', () => {
  it.each([
    ['cream (colour)', 'cream'],
    ['le bureau (meuble)', 'le bureau'],
    ['a (x) b (y) c', 'a b c'],
    ['  plain   text ', 'plain text'],
    ['(only)', ''],
  ])('%j → %j', (text, stripped) => {
    expect(stripNotes(text)).toBe(stripped);
  });
});
