#!/usr/bin/env node
// Builds voice packs: for each language, <out>/<lang>.json (clip key → [offset, length]) and
// <out>/<lang>.bin (the MP3 clips end to end), one clip per distinct text.
//
//   node tools/voices/build-packs.mjs --out DIR [--langs fr,en] [--levels A1] [--themes bases,couleurs]
//                                     [--texts FILE] [--jobs N] [--cache DIR]
//
// The texts are the entry texts of the themes of the given levels (A1 by default), or the
// lines of FILE. Clips are rendered a few at a time (--jobs, default: the number of cores);
// with --cache, a clip already rendered for the same spoken text is reused.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { assemblePack, LANGS, mapBounded, renderClip, stripNotes, textsOf, VOICES } from './pack.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { values } = parseArgs({
  options: {
    out: { type: 'string' },
    langs: { type: 'string', default: LANGS.join(',') },
    levels: { type: 'string', default: 'A1' },
    themes: { type: 'string' },
    texts: { type: 'string' },
    jobs: { type: 'string', default: String(availableParallelism()) },
    cache: { type: 'string' },
  },
});
if (!values.out) {
  console.error('usage: build-packs.mjs --out DIR [--langs fr,en] [--levels A1] [--themes a,b] [--texts FILE] [--jobs N] [--cache DIR]');
  process.exit(2);
}
const langs = values.langs.split(',').filter(Boolean);
for (const lang of langs) {
  if (!LANGS.includes(lang)) {
    console.error(`unknown language: ${lang}`);
    process.exit(2);
  }
}
const jobs = Math.max(1, Number.parseInt(values.jobs, 10) || 1);
const out = resolve(values.out);
mkdirSync(out, { recursive: true });

function writeAtomically(path, bytes) {
  const temporary = `${path}.tmp`;
  writeFileSync(temporary, bytes);
  renameSync(temporary, path);
}

/** A rendered clip, from the cache when the same spoken text was rendered before. */
async function clipFor(lang, text) {
  if (!values.cache) return renderClip(lang, text);
  const { voice, speed } = VOICES[lang];
  const id = createHash('sha1').update(`${voice}|${speed}|mp3-32k-mono|${stripNotes(text)}`).digest('hex');
  const path = join(values.cache, lang, `${id}.mp3`);
  if (existsSync(path)) return readFileSync(path);
  const bytes = await renderClip(lang, text);
  mkdirSync(dirname(path), { recursive: true });
  writeAtomically(path, bytes);
  return bytes;
}

const started = Date.now();
for (const lang of langs) {
  const t0 = Date.now();
  const texts = values.texts
    ? [...new Set(readFileSync(values.texts, 'utf8').split(/\r?\n/).map((l) => l.trim()).filter(Boolean))]
    : textsOf(repo, lang, { levels: values.levels.split(','), themes: values.themes?.split(',') });
  const clips = await mapBounded(texts, jobs, async (text) => ({ text, bytes: await clipFor(lang, text) }));
  const pack = assemblePack(lang, clips);
  writeAtomically(join(out, `${lang}.bin`), pack.data);
  writeAtomically(join(out, `${lang}.json`), pack.index);
  const mb = (n) => (n / 1_048_576).toFixed(2);
  console.log(`${lang}: ${clips.length} clips, index ${pack.index.length} bytes, data ${mb(pack.data.length)} MB, ${((Date.now() - t0) / 1000).toFixed(1)} s`);
}
console.log(`voice packs written to ${out} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
