// The placement test and the learning path. The test asks three words per level, A1 to C1,
// each with up to three wrong meanings that read unlike the word and unlike each other, and
// recommends the first level not passed (2 right answers pass a level). The learning path
// lists the available themes by level and counts a theme acquired once it is played well
// enough, or when the adopted placement result skipped its level.
import { compareKey, sameWord } from './compare';
import type { Entry } from './content';
import type { LanguageCode } from './languages';
import { defaultRandom, shuffle, type RandomSource } from './random';
import { levels, type Level } from './themes';

export const placementLevels: readonly Level[] = levels;
export const QUESTIONS_PER_LEVEL = 3;
export const PASS_MARK = 2;
export const DISTRACTORS = 3;
/** The number of words announced by the introduction, whatever the content gives. */
export const ANNOUNCED_QUESTIONS = placementLevels.length * QUESTIONS_PER_LEVEL;

export interface PlacementQuestion {
  level: Level;
  /** The entry asked. */
  word: Entry;
  /** The entry and up to three wrong ones, in random order. */
  choices: Entry[];
}

/** For each level, the answers given in order: right (true) or wrong (false). */
export type PlacementAnswers = Record<Level, boolean[]>;

export interface PlacementResult {
  /** The recommended level to start at. */
  start: Level;
  /** The levels below it, in order. */
  skipped: Level[];
  /** Right answers per level. */
  perLevel: Record<Level, number>;
}

export interface QuestionSources {
  /** The loaded words of the available themes. */
  words: readonly Entry[];
  /** The available themes with their level. */
  themes: readonly { id: string; level: Level }[];
  native: LanguageCode;
  target: LanguageCode;
  random?: RandomSource;
}

/**
 * The questions of a test, level after level: up to three words whose native texts differ,
 * each with distractors from the same level whose native texts differ from the word's and
 * from each other, and whose target text differs from the word's.
 */
export function buildPlacementQuestions(sources: QuestionSources): PlacementQuestion[] {
  const { native, target } = sources;
  const random = sources.random ?? defaultRandom;
  const levelOf = new Map(sources.themes.map((t) => [t.id, t.level]));
  const candidates = sources.words.filter((e) => !sameWord(e[native], e[target]));
  const questions: PlacementQuestion[] = [];
  for (const level of placementLevels) {
    const pool = candidates.filter((e) => levelOf.get(e.theme) === level);
    const used = new Set<string>();
    let made = 0;
    for (const word of shuffle(pool, random)) {
      if (made >= QUESTIONS_PER_LEVEL) break;
      const key = compareKey(word[native]);
      if (used.has(key)) continue;
      used.add(key);
      const distractors = pickDistractors(word, pool, native, target, random);
      questions.push({ level, word, choices: shuffle([word, ...distractors], random) });
      made += 1;
    }
  }
  return questions;
}

function pickDistractors(
  word: Entry,
  pool: readonly Entry[],
  native: LanguageCode,
  target: LanguageCode,
  random: RandomSource,
): Entry[] {
  const taken = new Set([compareKey(word[native])]);
  const wordTarget = compareKey(word[target]);
  const distractors: Entry[] = [];
  for (const entry of shuffle(pool, random)) {
    if (distractors.length >= DISTRACTORS) break;
    if (entry === word || entry.id === word.id) continue;
    const key = compareKey(entry[native]);
    if (taken.has(key) || compareKey(entry[target]) === wordTarget) continue;
    taken.add(key);
    distractors.push(entry);
  }
  return distractors;
}

export function emptyAnswers(): PlacementAnswers {
  return { A1: [], A2: [], B1: [], B2: [], C1: [] };
}

/**
 * The recommendation: the levels passed one after the other from A1 are skipped, and the
 * first level not passed is the start; with every level passed the start is C1 (never skipped).
 */
export function placementResult(answers: Partial<PlacementAnswers>): PlacementResult {
  const perLevel = Object.fromEntries(
    placementLevels.map((level) => [level, (answers[level] ?? []).filter((right) => right).length]),
  ) as Record<Level, number>;
  let passed = 0;
  while (passed < placementLevels.length && perLevel[placementLevels[passed]] >= PASS_MARK) passed += 1;
  const index = Math.min(passed, placementLevels.length - 1);
  return { start: placementLevels[index], skipped: placementLevels.slice(0, index), perLevel };
}

function isLevel(value: unknown): value is Level {
  return typeof value === 'string' && (placementLevels as readonly string[]).includes(value);
}

/** The skipped levels of a stored result; a missing or hand-damaged entry skips nothing. */
export function skippedLevels(stored: unknown): Level[] {
  const skipped = (stored as { skipped?: unknown } | null)?.skipped;
  return Array.isArray(skipped) ? placementLevels.filter((level) => skipped.includes(level)) : [];
}

/** The recommended level of a stored result, none when there is none (or it cannot be read). */
export function storedStart(stored: unknown): Level | null {
  const start = (stored as { start?: unknown } | null)?.start;
  return isLevel(start) ? start : null;
}

// ---- The learning path ---------------------------------------------------------------------

/** A theme counts as acquired from this score. */
export const ACQUIRED = 0.75;

/** The themes of the path: those with a level, by level, the given (theme table) order within one. */
export function learningPath<T extends { level: Level | null }>(themes: readonly T[]): (T & { level: Level })[] {
  const withLevel = themes.filter((t): t is T & { level: Level } => isLevel(t.level));
  return withLevel
    .map((theme, position) => ({ theme, position }))
    .sort((a, b) => placementLevels.indexOf(a.theme.level) - placementLevels.indexOf(b.theme.level) || a.position - b.position)
    .map(({ theme }) => theme);
}

export interface ThemeWork {
  level: Level;
  /** The theme's words for the current pair. */
  words: number;
  /** How many of them were seen at least once, and how many are mastered, in the target language. */
  seen: number;
  mastered: number;
}

/** 1 for a skipped level or a theme without words, else the share of seen plus mastered words. */
export function themeScore(work: ThemeWork, skipped: readonly Level[]): number {
  if (skipped.includes(work.level)) return 1;
  if (work.words <= 0) return 1;
  return Math.min(1, (work.seen + work.mastered) / (2 * work.words));
}

export interface PathStep<T> {
  /** The first theme of the path not acquired yet, none when every theme is. */
  next: T | null;
  done: number;
  total: number;
}

export function pathStep<T>(path: readonly T[], score: (theme: T) => number): PathStep<T> {
  let done = 0;
  let next: T | null = null;
  for (const theme of path) {
    if (score(theme) >= ACQUIRED) done += 1;
    else next ??= theme;
  }
  return { next, done, total: path.length };
}
