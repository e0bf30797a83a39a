import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { pickDistinct } from '@core/catalogue';
import { compareKey, stripNotes } from '@core/compare';
import { parseTheme, type Entry } from '@core/content';
import { seededRandom } from '@core/random';
import { dealQuestions, keyAction, makeQuestion, type Question } from './questions';

const word = (id: string, fr: string, en = id): Entry => ({ id, theme: id.split('.')[0], en, fr, it: '', es: '', de: '' });
const ids = (entries: readonly Entry[]) => entries.map((e) => e.id).sort();

function deal(themeWords: Entry[], allWords: Entry[], seed: number): Question[] {
  const random = seededRandom(seed);
  return dealQuestions({
    themeWords,
    allWords,
    native: 'fr',
    target: 'en',
    pickDistinct: (entries, count) => pickDistinct(entries, count, 'fr', 'en', random),
    random,
  });
}

// Three small themes; "taxi" and "orange" read the same in both languages.
const animals = [word('animaux.dog', 'le chien'), word('animaux.cat', 'le chat'), word('animaux.bird', "l'oiseau")];
const house = [
  word('maison.house', 'la maison'),
  word('maison.table', 'la table'),
  word('maison.door', 'la porte'),
  word('maison.window', 'la fenêtre'),
];
const other = [
  word('ville.taxi', 'le taxi', 'taxi'),
  word('couleurs.orange', 'orange', 'orange'),
  word('ville.street', 'la rue'),
  word('ville.bank', 'la banque'),
];
const all = [...animals, ...house, ...other];

describe('dealQuestions', () => {
  it('a theme of three words takes its wrong choices from every built-in word but the same-word ones', () => {
    const outside = new Set<string>();
    for (let seed = 1; seed <= 30; seed++) {
      const questions = deal(animals, all, seed);
      expect(ids(questions.map((q) => q.word))).toEqual(ids(animals));
      for (const q of questions) {
        expect(q.choices).toHaveLength(4);
        expect(q.choices).toContain(q.word);
        for (const c of q.choices) {
          expect(['ville.taxi', 'couleurs.orange']).not.toContain(c.id);
          if (!c.id.startsWith('animaux.')) outside.add(c.id);
        }
      }
    }
    expect([...outside].sort()).toEqual(['maison.door', 'maison.house', 'maison.table', 'maison.window', 'ville.bank', 'ville.street']);
  });

  it('a theme of four words takes them from itself: every question shows all four', () => {
    for (let seed = 1; seed <= 10; seed++) {
      const questions = deal(house, all, seed);
      expect(questions).toHaveLength(4);
      for (const q of questions) expect(ids(q.choices)).toEqual(ids(house));
    }
  });

  it('deals ten distinct words at most, in random order, with the answer at any place', () => {
    const big = Array.from({ length: 30 }, (_, i) => word(`nombres.n${i}`, `nombre ${i}`));
    const places = new Set<number>();
    for (let seed = 1; seed <= 12; seed++) {
      const questions = deal(big, big, seed);
      expect(questions).toHaveLength(10);
      expect(new Set(questions.map((q) => q.word.id)).size).toBe(10);
      for (const q of questions) places.add(q.choices.indexOf(q.word));
    }
    expect([...places].sort()).toEqual([0, 1, 2, 3]);
    expect(deal([], all, 1)).toEqual([]);
  });
});

describe('makeQuestion', () => {
  it('never shows two choices alike after case, punctuation, article and accents are set aside', () => {
    const question = word('maison.table', 'la table');
    const lookAlikes = [
      word('x.1', 'table'),
      word('x.2', 'Table !'),
      word('x.3', 'une tablé'),
      word('x.4', 'le lit'),
      word('x.5', 'les lits'),
      word('x.6', 'le lit.'),
      word('x.7', "l'Été"),
      word('x.8', 'été'),
    ];
    for (let seed = 1; seed <= 40; seed++) {
      const q = makeQuestion(question, lookAlikes, 'fr', 'en', seededRandom(seed));
      const keys = q.choices.map((c) => compareKey(c.fr));
      expect(new Set(keys).size).toBe(keys.length);
      // Three keys besides "table" remain: "lit", "lits" and "ete".
      expect(q.choices).toHaveLength(4);
    }
  });

  it('gives fewer choices when fewer than three suitable words exist', () => {
    const q = makeQuestion(word('a.1', 'le chat'), [word('a.2', 'chat'), word('a.3', 'le chien'), word('a.4', 'Chien')], 'fr', 'en', seededRandom(5));
    expect(q.choices).toHaveLength(2);
    expect(makeQuestion(word('a.1', 'le chat'), [], 'fr', 'en').choices).toHaveLength(1);
  });

  it('offers no wrong choice that is heard as the word itself', () => {
    // English "you" is both "tu" and "vous"; "The cat!" is heard as "cat".
    const question = word('bases.you', 'tu', 'you');
    const candidates = [
      word('bases.you2', 'vous', 'you'),
      word('bases.you3', 'toi', 'You!'),
      word('bases.he', 'il', 'he'),
      word('bases.she', 'elle', 'she'),
      word('bases.we', 'nous', 'we'),
    ];
    for (let seed = 1; seed <= 30; seed++) {
      const q = makeQuestion(question, candidates, 'fr', 'en', seededRandom(seed));
      expect(ids(q.choices)).toEqual(['bases.he', 'bases.she', 'bases.we', 'bases.you']);
    }
  });
});

describe('keyAction', () => {
  const three: Question = { word: animals[0], choices: animals };
  it.each([
    ['Enter', false, null],
    ['Enter', true, { kind: 'next' }],
    [' ', false, { kind: 'replay' }],
    [' ', true, { kind: 'replay' }],
    ['1', false, { kind: 'choose', index: 0 }],
    ['3', false, { kind: 'choose', index: 2 }],
    ['4', false, null],
    ['5', false, null],
    ['0', false, null],
    ['a', false, null],
  ] as const)('%j (answered: %s) gives %j', (key, answered, action) => {
    expect(keyAction(key, three, answered)).toEqual(action);
  });
});

describe('the built-in words heard alike', () => {
  // Words whose texts differ only by a bracketed note ("you (informal)", "you (polite)") are
  // spoken the same: none of them may be a wrong choice when another is the word heard.
  const folder = join(__dirname, '..', '..', '..', 'content', 'themes');
  const words = readdirSync(folder)
    .filter((f) => f.endsWith('.txt'))
    .flatMap((f) => parseTheme(f.slice(0, -4), readFileSync(join(folder, f), 'utf8')).words);
  const languages = ['en', 'fr', 'it', 'es', 'de'] as const;
  /** What speech says of a text: its words without the bracketed notes. */
  const heardKey = (text: string) => compareKey(stripNotes(text));
  const groups = languages.flatMap((target) => {
    const byHeard = new Map<string, Entry[]>();
    for (const w of words) byHeard.set(heardKey(w[target]), [...(byHeard.get(heardKey(w[target])) ?? []), w]);
    return [...byHeard.values()]
      .filter((group) => new Set(group.map((w) => compareKey(w[target]))).size > 1)
      .map((group) => ({ target, group }));
  });

  it('exist in the content, among them those the learner is most likely to meet', () => {
    const heard = groups.map(({ target, group }) => `${target}:${heardKey(group[0][target])}`);
    expect(heard).toEqual(expect.arrayContaining(['en:you', 'en:hello', 'en:floor', 'fr:fille', 'fr:femme', 'es:clase', 'es:campo']));
    expect(groups.length).toBeGreaterThanOrEqual(10);
  });

  it('never stand as wrong choices for one another', () => {
    for (const { target, group } of groups) {
      const native = target === 'fr' ? 'en' : 'fr';
      for (const w of group) {
        // The other members of the group among the candidates, with enough unlike words to choose from.
        const candidates = [...group, ...words.filter((e) => e.theme === w.theme)];
        for (let seed = 1; seed <= 8; seed++) {
          const q = makeQuestion(w, candidates, native, target, seededRandom(seed));
          const alike = q.choices.filter((c) => c.id !== w.id && heardKey(c[target]) === heardKey(w[target]));
          expect(alike.map((c) => `${c[target]} heard as ${w[target]}`)).toEqual([]);
          expect(q.choices.length).toBeGreaterThan(1);
        }
      }
    }
  });
});
