// Benchmark (prints figures): parsing the shipped themes at start, for version 1.0.0 (the 18
// A1 themes) and for a build offering all 68, beside a reference that only splits the same
// texts into lines and fields.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { loadContent } from './content';
import { Availability } from './release';

const folder = join(__dirname, '..', '..', 'content', 'themes');
const texts = Object.fromEntries(
  readdirSync(folder)
    .filter((f) => f.endsWith('.txt'))
    .map((f) => [f.slice(0, -4), readFileSync(join(folder, f), 'utf8')]),
);
const v100 = new Availability('1.0.0');
const v111 = new Availability('1.11.0');

describe('loading the vocabulary', () => {
  bench('reference: split every text into lines and fields', () => {
    for (const text of Object.values(texts)) for (const line of text.split('\n')) line.trim().split('|');
  });
  bench('1.0.0: 18 A1 themes', () => {
    loadContent(texts, v100);
  });
  bench('1.11.0: all 68 themes', () => {
    loadContent(texts, v111);
  });
});
