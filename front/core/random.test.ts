import { describe, expect, it } from 'vitest';
import { sample, seededRandom, shuffle } from './random';

/** A source that replays the given numbers. */
const replay = (...values: number[]) => () => {
  const v = values.shift();
  if (v === undefined) throw new Error('random source exhausted');
  return v;
};

describe('shuffle', () => {
  it('swaps from the last index down with r = floor(random × (k + 1))', () => {
    // k=3: r=floor(0.5*4)=2 → [a,b,d,c]; k=2: r=floor(0*3)=0 → [d,b,a,c]; k=1: r=floor(0.99*2)=1 → unchanged.
    expect(shuffle(['a', 'b', 'c', 'd'], replay(0.5, 0, 0.99))).toEqual(['d', 'b', 'a', 'c']);
  });

  it('never changes its input and keeps every item', () => {
    const input = Object.freeze([1, 2, 3, 4, 5, 6, 7]);
    const out = shuffle(input, seededRandom(7));
    expect(input).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect([...out].sort()).toEqual([1, 2, 3, 4, 5, 6, 7]);
  });

  it('handles empty and single lists without drawing', () => {
    const none = replay();
    expect(shuffle([], none)).toEqual([]);
    expect(shuffle(['x'], none)).toEqual(['x']);
  });

  it('is repeatable with a fixed source and reaches every order of three items', () => {
    expect(shuffle([1, 2, 3, 4], seededRandom(42))).toEqual(shuffle([1, 2, 3, 4], seededRandom(42)));
    const random = seededRandom(1);
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) seen.add(shuffle(['a', 'b', 'c'], random).join(''));
    expect(seen.size).toBe(6);
  });
});

describe('sample', () => {
  it('takes the first n of the shuffle', () => {
    expect(sample(['a', 'b', 'c', 'd'], 2, replay(0.5, 0, 0.99))).toEqual(['d', 'b']);
  });

  it.each([
    [10, 3],
    [0, 0],
    [-1, 0],
  ])('n = %i from three items gives %i', (n, length) => {
    expect(sample([1, 2, 3], n, seededRandom(3))).toHaveLength(length);
  });
});
