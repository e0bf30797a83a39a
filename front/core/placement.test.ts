import { describe, expect, it } from 'vitest';
import { compareKey, sameWord } from './compare';
import { loadContent, type Entry } from './content';
import type { LanguageCode } from './languages';
import {
  buildPlacementQuestions,
  emptyAnswers,
  learningPath,
  pathStep,
  placementResult,
  skippedLevels,
  storedStart,
  themeScore,
  type PlacementAnswers,
} from './placement';
import { seededRandom } from './random';
import { Availability } from './release';
import { themeTexts } from './theme-texts';
import type { Level } from './themes';

const everything = loadContent(themeTexts, new Availability('1.11.0'));

function entry(id: string, theme: string, fr: string, en: string): Entry {
  return { id, theme, fr, en, it: '-', es: '-', de: '-' };
}

describe('building the questions', () => {
  it.each([
    ['fr', 'en', 1],
    ['fr', 'en', 2],
    ['en', 'fr', 3],
    ['de', 'it', 4],
    ['es', 'de', 5],
  ] as [LanguageCode, LanguageCode, number][])('%s → %s, seed %i: three per level, four unlike choices', (native, target, seed) => {
    const themeLevel = new Map(everything.themes.map((t) => [t.id, t.level]));
    const questions = buildPlacementQuestions({
      words: everything.words,
      themes: everything.themes,
      native,
      target,
      random: seededRandom(seed),
    });
    expect(questions.map((q) => q.level)).toEqual(['A1', 'A1', 'A1', 'A2', 'A2', 'A2', 'B1', 'B1', 'B1', 'B2', 'B2', 'B2', 'C1', 'C1', 'C1']);
    for (const level of ['A1', 'A2', 'B1', 'B2', 'C1']) {
      const asked = questions.filter((q) => q.level === level).map((q) => compareKey(q.word[native]));
      expect(new Set(asked).size).toBe(3);
    }
    for (const q of questions) {
      expect(themeLevel.get(q.word.theme)).toBe(q.level);
      expect(sameWord(q.word[native], q.word[target])).toBe(false);
      expect(q.choices).toHaveLength(4);
      expect(q.choices.filter((c) => c === q.word)).toHaveLength(1);
      expect(new Set(q.choices.map((c) => compareKey(c[native]))).size).toBe(4);
      for (const c of q.choices) {
        expect(themeLevel.get(c.theme)).toBe(q.level);
        if (c !== q.word) expect(compareKey(c[target])).not.toBe(compareKey(q.word[target]));
      }
    }
  });

  it('never offers a look-alike meaning, nor one with the same target word, nor a word alike in both languages', () => {
    const asked = entry('a1.dog', 'a1', 'le chien', 'dog');
    const pool = [
      asked,
      entry('a1.hound', 'a1', 'Chien !', 'hound'), // reads like the word's meaning
      entry('a1.doggy', 'a1', 'toutou', 'the Dog'), // same target word
      entry('a1.taxi', 'a1', 'taxi', 'taxi'), // the same in both languages: never used
      entry('a1.cat', 'a1', 'le chat', 'cat'),
      entry('a1.kitty', 'a1', 'chat', 'kitty'), // reads like another distractor
    ];
    for (let seed = 1; seed <= 40; seed++) {
      const questions = buildPlacementQuestions({
        words: pool,
        themes: [{ id: 'a1', level: 'A1' }],
        native: 'fr',
        target: 'en',
        random: seededRandom(seed),
      });
      // "chien" and "le chien" read alike, so only one of them is ever asked; no other level has words
      expect(questions.length).toBeLessThanOrEqual(3);
      expect(questions.every((q) => q.level === 'A1')).toBe(true);
      expect(new Set(questions.map((q) => compareKey(q.word.fr))).size).toBe(questions.length);
      expect(questions.some((q) => q.word.id === 'a1.taxi' || q.choices.some((c) => c.id === 'a1.taxi'))).toBe(false);
      const dog = questions.find((q) => q.word === asked);
      if (dog) {
        const ids = dog.choices.map((c) => c.id).sort();
        expect(ids).not.toContain('a1.hound');
        expect(ids).not.toContain('a1.doggy');
        // the small pool gives a single distractor: one of the two cats
        expect(ids).toHaveLength(2);
        expect(['a1.cat', 'a1.kitty']).toContain(ids.find((id) => id !== 'a1.dog'));
      }
    }
  });

  it('a level without words gives no question', () => {
    const words = [
      entry('x.one', 'x', 'un', 'one'),
      entry('x.two', 'x', 'deux', 'two'),
      entry('y.three', 'y', 'trois', 'three'),
    ];
    const questions = buildPlacementQuestions({
      words,
      themes: [
        { id: 'x', level: 'A1' },
        { id: 'y', level: 'B2' },
      ],
      native: 'fr',
      target: 'en',
      random: seededRandom(7),
    });
    expect(questions.map((q) => q.level)).toEqual(['A1', 'A1', 'B2']);
    expect(questions[2].choices).toEqual([words[2]]);
  });
});

describe('the result', () => {
  const answers = (given: Partial<Record<Level, boolean[]>>): PlacementAnswers => ({ ...emptyAnswers(), ...given });
  const all = [true, true, true];

  it.each([
    ['A1 failed at once', {}, 'A1', []],
    ['A1 passed, A2 failed', { A1: [true, true, false], A2: [true, false, false] }, 'A2', ['A1']],
    ['all fifteen right', { A1: all, A2: all, B1: all, B2: all, C1: all }, 'C1', ['A1', 'A2', 'B1', 'B2']],
    ['A1 failed, every other level passed', { A1: [true, false, false], A2: all, B1: all, B2: all, C1: all }, 'A1', []],
    ['levels up to B2 only, all right', { A1: all, A2: all, B1: all, B2: all }, 'C1', ['A1', 'A2', 'B1', 'B2']],
    ['a gap stops the count', { A1: all, A2: [false, true, true], B1: [true, false, false], B2: all }, 'B1', ['A1', 'A2']],
    ['exactly two right passes', { A1: [false, true, true], A2: [true, true], B1: [false, false, true] }, 'B1', ['A1', 'A2']],
  ] as [string, Partial<Record<Level, boolean[]>>, Level, Level[]][])('%s', (_, given, start, skipped) => {
    const result = placementResult(answers(given));
    expect(result.start).toBe(start);
    expect(result.skipped).toEqual(skipped);
  });

  it('counts the right answers per level', () => {
    expect(placementResult(answers({ A1: [true, false, true], B1: [false], C1: [true] })).perLevel).toEqual({
      A1: 2,
      A2: 0,
      B1: 0,
      B2: 0,
      C1: 1,
    });
  });

  it('reads the skipped levels and the start of a stored result, and nothing from a damaged one', () => {
    expect(skippedLevels({ start: 'B1', skipped: ['A2', 'A1'], at: 1 })).toEqual(['A1', 'A2']);
    expect(storedStart({ start: 'B1', skipped: ['A1', 'A2'], at: 1 })).toBe('B1');
    for (const damaged of [null, {}, { start: 3, skipped: 'A1' }, { skipped: [null, 'Z9'] }]) {
      expect(skippedLevels(damaged)).toEqual([]);
      expect(storedStart(damaged)).toBeNull();
    }
  });
});

describe('the learning path', () => {
  it('sorts the themes by level and keeps the table order within a level, without custom lists', () => {
    const themes = [
      { id: 'a2-first', level: 'A2' as Level },
      { id: 'a1-first', level: 'A1' as Level },
      { id: 'mine', level: null },
      { id: 'c1', level: 'C1' as Level },
      { id: 'a2-second', level: 'A2' as Level },
      { id: 'a1-second', level: 'A1' as Level },
    ];
    expect(learningPath(themes).map((t) => t.id)).toEqual(['a1-first', 'a1-second', 'a2-first', 'a2-second', 'c1']);
    // the shipped table mixes levels (some B1 themes come before A2 ones): the path reorders it
    const shipped = learningPath(everything.themes);
    const rank = (t: { id: string; level: string }) => ['A1', 'A2', 'B1', 'B2', 'C1'].indexOf(t.level) * 1000 + everything.themes.indexOf(t as never);
    expect(shipped).toHaveLength(everything.themes.length);
    expect(shipped.map(rank)).toEqual(shipped.map(rank).sort((a, b) => a - b));
    expect(shipped.map((t) => t.id)).not.toEqual(everything.themes.map((t) => t.id));
  });

  it.each([
    ['nothing played', { level: 'A1', words: 20, seen: 0, mastered: 0 }, [], 0],
    ['all seen, none mastered', { level: 'A1', words: 20, seen: 20, mastered: 0 }, [], 0.5],
    ['three quarters', { level: 'A2', words: 20, seen: 20, mastered: 10 }, [], 0.75],
    ['never above 1', { level: 'A2', words: 4, seen: 4, mastered: 6 }, [], 1],
    ['no word in the pair', { level: 'B1', words: 0, seen: 0, mastered: 0 }, [], 1],
    ['a skipped level, never played', { level: 'A2', words: 20, seen: 0, mastered: 0 }, ['A1', 'A2'], 1],
    ['a level not skipped', { level: 'B1', words: 20, seen: 2, mastered: 0 }, ['A1', 'A2'], 0.05],
  ] as [string, Parameters<typeof themeScore>[0], Level[], number][])('score: %s', (_, work, skipped, score) => {
    expect(themeScore(work, skipped)).toBeCloseTo(score, 10);
  });

  it('the step: acquired themes, the first theme below three quarters, and the end', () => {
    const path = ['a', 'b', 'c', 'd'];
    const scores: Record<string, number> = { a: 1, b: 0.74, c: 0.75, d: 0 };
    expect(pathStep(path, (t) => scores[t])).toEqual({ next: 'b', done: 2, total: 4 });
    expect(pathStep(path, () => 0.8)).toEqual({ next: null, done: 4, total: 4 });
    expect(pathStep([], () => 0)).toEqual({ next: null, done: 0, total: 0 });
  });
});
