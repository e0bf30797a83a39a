// Random draws for the games. Every draw takes its random source as an argument, so that tests
// can fix the sequence.

/** A source of numbers uniform in [0, 1). */
export type RandomSource = () => number;

export const defaultRandom: RandomSource = () => Math.random();

/** A new list with the items in random order (Fisher–Yates); the input is left unchanged. */
export function shuffle<T>(items: readonly T[], random: RandomSource = defaultRandom): T[] {
  const result = items.slice();
  for (let k = result.length - 1; k >= 1; k--) {
    const r = Math.floor(random() * (k + 1));
    [result[k], result[r]] = [result[r], result[k]];
  }
  return result;
}

/** The first n items of a shuffle. */
export function sample<T>(items: readonly T[], n: number, random: RandomSource = defaultRandom): T[] {
  return shuffle(items, random).slice(0, Math.max(0, n));
}

/** A repeatable source for tests and demonstrations (mulberry32). */
export function seededRandom(seed: number): RandomSource {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let x = state;
    x = Math.imul(x ^ (x >>> 15), x | 1);
    x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
    return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
  };
}
