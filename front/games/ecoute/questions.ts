// The questions of the listening game: a word to recognise by ear and its meaning among four
// native-language choices. The wrong choices come from the theme itself when it is large
// enough, otherwise from every built-in word; no two choices of a question read alike once
// case, punctuation, a leading article and accents are set aside, and no wrong choice sounds
// like the word heard: what is heard is the spoken text, without its bracketed notes (English
// "you (informal)" and "you (polite)" both sound "you").
import { compareKey, sameWord, stripNotes } from '@core/compare';
import type { Entry } from '@core/content';
import type { LanguageCode } from '@core/languages';
import { shuffle, type RandomSource } from '@core/random';

export const QUESTIONS = 10;
export const DISTRACTORS = 3;
/** A theme with at least this many playable words supplies its own wrong choices. */
export const OWN_DISTRACTORS_FROM = 4;

export interface Question {
  /** The word spoken, to recognise. */
  word: Entry;
  /** The choices in display order, the word among them. */
  choices: Entry[];
}

export interface DealSources {
  /** The playable words of the theme. */
  themeWords: readonly Entry[];
  /** Every built-in word of every theme. */
  allWords: readonly Entry[];
  native: LanguageCode;
  target: LanguageCode;
  /** A selection of at most `count` words without two alike on either side. */
  pickDistinct: (entries: readonly Entry[], count: number) => Entry[];
  random?: RandomSource;
}

/** What the learner hears of a text: the words spoken, without the bracketed notes. */
export function heardKey(text: string): string {
  return compareKey(stripNotes(text));
}

/** Every built-in word whose two sides are not the same word. */
export function fallbackPool(allWords: readonly Entry[], native: LanguageCode, target: LanguageCode): Entry[] {
  return allWords.filter((e) => !sameWord(e[native], e[target]));
}

/**
 * One question: the word and up to three wrong choices taken from the shuffled candidates,
 * each with a native text unlike the word's and unlike the choices already taken, and a
 * target text unlike the word's: a candidate that is heard the same would be a right answer.
 */
export function makeQuestion(
  word: Entry,
  candidates: readonly Entry[],
  native: LanguageCode,
  target: LanguageCode,
  random?: RandomSource,
): Question {
  const keys = new Set([compareKey(word[native])]);
  const heard = heardKey(word[target]);
  const distractors: Entry[] = [];
  for (const candidate of shuffle(candidates, random)) {
    if (distractors.length >= DISTRACTORS) break;
    if (candidate.id === word.id || heardKey(candidate[target]) === heard) continue;
    const key = compareKey(candidate[native]);
    if (keys.has(key)) continue;
    keys.add(key);
    distractors.push(candidate);
  }
  return { word, choices: shuffle([word, ...distractors], random) };
}

/** The questions of a session: up to ten distinct words of the theme, each with its choices. */
export function dealQuestions(sources: DealSources): Question[] {
  const { themeWords, native, target, random } = sources;
  const words = sources.pickDistinct(themeWords, QUESTIONS);
  const pool = themeWords.length >= OWN_DISTRACTORS_FROM ? themeWords : fallbackPool(sources.allWords, native, target);
  return words.map((word) =>
    makeQuestion(
      word,
      pool.filter((e) => e.id !== word.id),
      native,
      target,
      random,
    ),
  );
}

export type KeyAction = { kind: 'next' } | { kind: 'replay' } | { kind: 'choose'; index: number } | null;

/**
 * What a key press does on a question: Enter goes on once a choice is made, Space says the
 * word again, "1" to "4" choose the choice of that number when the question has it.
 */
export function keyAction(key: string, question: Question, answered: boolean): KeyAction {
  if (key === 'Enter') return answered ? { kind: 'next' } : null;
  if (key === ' ') return { kind: 'replay' };
  if (/^[1-4]$/.test(key)) {
    const index = Number(key) - 1;
    return index < question.choices.length ? { kind: 'choose', index } : null;
  }
  return null;
}
