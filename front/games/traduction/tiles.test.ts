import { describe, expect, it } from 'vitest';
import { gradeWord } from '@core/compare';
import { seededRandom } from '@core/random';
import { assembled, dealTiles, distractorPool, toggleTile } from './tiles';

describe('tiles', () => {
  const pool = distractorPool(['The cat is on the table.', 'I like THE sea!', 'Birds sing.', 'Where is the tree?']);

  it('are the expected words plus two drawn words that never equal an expected word in lower case', () => {
    for (let seed = 0; seed < 40; seed++) {
      const tiles = dealTiles('The bird sings in the tree.', pool, seededRandom(seed));
      const words = tiles.map((t) => t.word);
      expect(tiles.map((t) => t.n)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
      for (const w of ['The', 'bird', 'sings', 'in', 'the', 'tree']) expect(words).toContain(w);
      const extras = [...words];
      for (const w of ['The', 'bird', 'sings', 'in', 'the', 'tree']) extras.splice(extras.indexOf(w), 1);
      expect(extras).toHaveLength(2);
      for (const e of extras) expect(['the', 'bird', 'sings', 'in', 'tree']).not.toContain(e.toLowerCase());
    }
  });

  it('keep accents: "a" may be drawn beside an expected "à"', () => {
    const tiles = dealTiles('Je vais à Paris.', ['a', 'a'], seededRandom(1));
    expect(tiles.map((t) => t.word).sort()).toEqual(['Je', 'Paris', 'a', 'a', 'vais', 'à'].sort());
  });

  it('an empty pool gives the expected words alone', () => {
    expect(dealTiles('Hello Anna!', [], seededRandom(2)).map((t) => t.word).sort()).toEqual(['Anna', 'Hello']);
  });

  it('assembling the right words in order is exact although tiles carry no punctuation', () => {
    const tiles = dealTiles('The bird sings in the tree.', [], seededRandom(3));
    let chosen: number[] = [];
    for (const w of ['The', 'bird', 'sings', 'in', 'the', 'tree']) {
      const tile = tiles.find((t) => t.word === w && !chosen.includes(t.n))!;
      chosen = toggleTile(chosen, tile.n);
    }
    expect(assembled(tiles, chosen)).toBe('The bird sings in the tree');
    expect(gradeWord(assembled(tiles, chosen), 'The bird sings in the tree.', 'en')).toBe('exact');
    expect(toggleTile([3, 1, 2], 1)).toEqual([3, 2]);
  });
});
