// The word tiles of a sentence to translate: the expected words plus two words drawn from the
// other sentences (never one that equals an expected word in lower case), shuffled together.
import { tokenize } from '@core/compare';
import { sample, shuffle, type RandomSource } from '@core/random';

export const EXTRA_TILES = 2;

export interface Tile {
  /** Index in the dealt order, unique within the sentence. */
  n: number;
  word: string;
}

/** Every word of the other sentences, repetitions kept (a frequent word is drawn more often). */
export function distractorPool(otherTexts: readonly string[]): string[] {
  return otherTexts.flatMap((text) => tokenize(text));
}

export function dealTiles(expected: string, pool: readonly string[], random?: RandomSource): Tile[] {
  const words = tokenize(expected);
  const taken = new Set(words.map((w) => w.toLowerCase()));
  const candidates = pool.filter((w) => !taken.has(w.toLowerCase()));
  const extras = sample(candidates, EXTRA_TILES, random);
  return shuffle([...words, ...extras], random).map((word, n) => ({ n, word }));
}

/** The learner's sentence: the chosen tiles' words in order, joined with single spaces. */
export function assembled(tiles: readonly Tile[], chosen: readonly number[]): string {
  return chosen.map((n) => tiles.find((t) => t.n === n)?.word ?? '').join(' ');
}

/** A click on a tile: a free tile joins the answer, a chosen one leaves it. */
export function toggleTile(chosen: readonly number[], n: number): number[] {
  return chosen.includes(n) ? chosen.filter((c) => c !== n) : [...chosen, n];
}
