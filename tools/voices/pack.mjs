// The pieces of a voice pack: which texts a language needs (the entry texts of the theme
// files, exactly as the games pass them to speak), the clip key of a text, one MP3 clip
// rendered by espeak-ng and lame, and the pack itself (a JSON index and the clips end to end).
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export const LANGS = ['fr', 'en', 'it', 'es', 'de'];
const FIELD = { en: 0, fr: 1, it: 2, es: 3, de: 4 };

/** espeak-ng voice and speed (words per minute) of each language. */
export const VOICES = {
  fr: { voice: 'fr-fr', speed: 150 },
  en: { voice: 'en-gb', speed: 150 },
  it: { voice: 'it', speed: 150 },
  es: { voice: 'es', speed: 150 },
  de: { voice: 'de', speed: 150 },
};

/** First 6 bytes of the SHA-1 of "<lang>|<text>", in hexadecimal: the key the player looks up. */
export function clipKey(lang, text) {
  return createHash('sha1').update(`${lang}|${text}`, 'utf8').digest('hex').slice(0, 12);
}

/** The text without its parenthesised notes, as the player's synthesiser would say it. */
export function stripNotes(text) {
  return text
    .replace(/\s*\([^)]*\)/g, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
}

/** Theme ids by level, in the order of the application's theme table. */
export function themeLevels(repo) {
  const source = readFileSync(join(repo, 'front', 'core', 'themes.ts'), 'utf8');
  const rows = [...source.matchAll(/^\s*\["([a-z0-9]+)",\s*"(A1|A2|B1|B2|C1)"/gm)];
  if (rows.length === 0) throw new Error('no theme rows found in front/core/themes.ts');
  return rows.map(([, id, level]) => ({ id, level }));
}

/** The entry texts of one language in a theme file: words, then sentences, in file order. */
export function themeEntryTexts(text, lang) {
  const out = [];
  let section = false;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    if (line === '[words]' || line === '[sentences]') {
      section = true;
      continue;
    }
    const fields = line.split('|').map((f) => f.trim());
    if (!section || fields.length !== 5) continue;
    out.push(fields[FIELD[lang]]);
  }
  return out;
}

/** Every distinct text of a language in the themes of the given levels (or the given theme ids). */
export function textsOf(repo, lang, { levels = ['A1'], themes } = {}) {
  const ids = themes ?? themeLevels(repo).filter((t) => levels.includes(t.level)).map((t) => t.id);
  const seen = new Set();
  for (const id of ids) {
    const file = readFileSync(join(repo, 'content', 'themes', `${id}.txt`), 'utf8');
    for (const text of themeEntryTexts(file, lang)) if (text !== '') seen.add(text);
  }
  return [...seen];
}

/** Runs a program with `input` on its standard input; resolves with its standard output. */
function run(program, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (code) => {
      if (code === 0) resolve(Buffer.concat(out));
      else reject(new Error(`${program} exited with ${code}: ${Buffer.concat(err).toString().trim()}`));
    });
    child.stdin.on('error', () => {}); // a program that stops early reports through its exit code
    child.stdin.end(input);
  });
}

/**
 * One clip: espeak-ng says the text (notes removed; the text goes in on standard input, so
 * nothing in it can be read as an option) into a WAV, and lame makes a mono 32 kbit/s MP3.
 */
export async function renderClip(lang, text) {
  const { voice, speed } = VOICES[lang];
  const wav = await run('espeak-ng', ['-v', voice, '-s', String(speed), '--stdin', '--stdout'], Buffer.from(`${stripNotes(text)}\n`, 'utf8'));
  return run('lame', ['--quiet', '-m', 'm', '-b', '32', '-', '-'], wav);
}

/** Runs `work` over `items` with at most `jobs` at a time; results keep the items' order. */
export async function mapBounded(items, jobs, work) {
  const results = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await work(items[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.min(jobs, items.length)) }, worker));
  return results;
}

/**
 * The pack of a language from its clips: the index maps each clip key to [offset, length] in
 * the data, the clips stored end to end in the given order.
 */
export function assemblePack(lang, clips) {
  const index = {};
  const owner = new Map();
  const parts = [];
  let offset = 0;
  for (const { text, bytes } of clips) {
    const key = clipKey(lang, text);
    if (owner.has(key)) {
      if (owner.get(key) !== text) throw new Error(`two texts share the clip key ${key}: ${JSON.stringify(owner.get(key))} and ${JSON.stringify(text)}`);
      continue; // the same text twice
    }
    owner.set(key, text);
    index[key] = [offset, bytes.length];
    parts.push(bytes);
    offset += bytes.length;
  }
  return { index: Buffer.from(JSON.stringify(index), 'utf8'), data: Buffer.concat(parts) };
}
