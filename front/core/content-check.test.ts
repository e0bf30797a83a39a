// The content check: every theme text present is parsed and held to the theme table and to
// the writing conventions that a program can judge.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseTheme, slug } from './content';
import { themeTable } from './themes';

const folder = join(__dirname, '..', '..', 'content', 'themes');
const present = readdirSync(folder)
  .filter((f) => f.endsWith('.txt'))
  .map((f) => f.slice(0, -4));
const texts = Object.fromEntries(present.map((id) => [id, readFileSync(join(folder, `${id}.txt`), 'utf8')]));
const rows = themeTable.filter((t) => present.includes(t.id));
const parsed = new Map(rows.map((t) => [t.id, parseTheme(t.id, texts[t.id])]));
const languages = ['en', 'fr', 'it', 'es', 'de'] as const;

describe('theme texts', () => {
  it('every file is a theme of the table', () => {
    const known = new Set(themeTable.map((t) => t.id));
    expect(present.filter((id) => !known.has(id))).toEqual([]);
  });

  it.each(rows.map((t) => [t.id, t] as const))('%s has the counts of the theme table', (id, t) => {
    const p = parsed.get(id)!;
    expect({ words: p.words.length, sentences: p.sentences.length }).toEqual({ words: t.words, sentences: t.sentences });
  });

  it('the first theme opens with the format comment', () => {
    if (texts.bases) expect(texts.bases.split('\n')[0]).toBe('# Format : en|fr|it|es|de');
  });

  it('no English word text and no word id occurs twice in the whole content', () => {
    const seenText = new Map<string, string>();
    const seenId = new Map<string, string>();
    const clashes: string[] = [];
    for (const p of parsed.values()) {
      for (const w of p.words) {
        if (seenText.has(w.en)) clashes.push(`"${w.en}" in ${seenText.get(w.en)} and ${w.theme}`);
        else if (seenId.has(slug(w.en))) clashes.push(`id ${w.id} in ${seenId.get(slug(w.en))} and ${w.theme}`);
        seenText.set(w.en, w.theme);
        seenId.set(slug(w.en), w.theme);
      }
    }
    expect(clashes).toEqual([]);
  });

  it('gives a sentence that two themes share the same translation in each', () => {
    const first = new Map<string, { theme: string; texts: string[] }>();
    const differ: string[] = [];
    for (const p of parsed.values()) {
      for (const e of p.sentences) {
        const texts = languages.map((lang) => e[lang]);
        const seen = first.get(e.en);
        if (!seen) first.set(e.en, { theme: e.theme, texts });
        else if (seen.texts.join('|') !== texts.join('|')) differ.push(`"${e.en}" in ${seen.theme} and ${e.theme}`);
      }
    }
    expect(differ).toEqual([]);
  });

  it('shows the gender of every profession, elided article or not', () => {
    // "l'architecte", "l'insegnante": an article cut before a vowel hides the gender that
    // "le", "il" or "el" show; a noun whose form does not tell it carries "(m.)" or "(f.)".
    const hidden: Readonly<Record<string, RegExp>> = {
      fr: /^l'(?!homme\b|femme\b)\p{L}+e\b/u,
      it: /^l'(?!uomo\b|donna\b)\p{L}+(?:[ae]|ista)\b(?<!iere|ore)/u,
    };
    const unmarked: string[] = [];
    for (const w of parsed.get('metiers')?.words ?? []) {
      for (const [lang, pattern] of Object.entries(hidden)) {
        const text = w[lang as 'fr' | 'it'];
        if (pattern.test(text) && !/ \((?:m|f)\.\)$/.test(text)) unmarked.push(`${w.id} ${lang}: ${text}`);
      }
    }
    expect(unmarked).toEqual([]);
  });

  it('writes the Italian polite forms of address with a capital, as Lei is', () => {
    // A sentence that addresses someone formally: "you" in English, "Sie", "Ihnen" or "Ihr…"
    // in German. Its Italian possessives, "lei" and pronouns joined to an infinitive
    // ("aiutarLa") are the polite ones, capitalised ("il Suo nome", "La Sua camera").
    const lower: string[] = [];
    for (const p of parsed.values()) {
      for (const e of p.sentences) {
        const formal = /\byour?\b/i.test(e.en) && /\b(?:Sie|Ihnen|Ihr\p{L}*)\b/u.test(e.de);
        if (formal && /\b(?:lei|suo|sua|suoi|sue)\b|\p{L}{2,}[aei]r(?:la|le)\b/u.test(e.it)) lower.push(`${e.id}: ${e.it}`);
      }
    }
    expect(lower).toEqual([]);
  });

  it('follows the punctuation and spacing conventions', () => {
    const faults: string[] = [];
    for (const [id, text] of Object.entries(texts)) {
      text.split('\n').forEach((line, i) => {
        const where = `${id}:${i + 1}`;
        if (line !== line.trim()) faults.push(`${where} surrounding white space`);
        if (/[’‘`“”]/.test(line)) faults.push(`${where} typographic apostrophe or quote`);
        if (/\u00a0|\t|  /.test(line)) faults.push(`${where} stray white space`);
        if (line.includes('|') && line.split('|').some((f) => f !== f.trim())) faults.push(`${where} space around a field`);
      });
    }
    for (const p of parsed.values()) {
      for (const e of [...p.words, ...p.sentences]) {
        if (/[^ ][?!]/.test(e.fr)) faults.push(`${e.id} French needs a space before ? and !: ${e.fr}`);
        if (/\?$/.test(e.es) && !e.es.includes('¿')) faults.push(`${e.id} Spanish question without ¿: ${e.es}`);
        if (/!$/.test(e.es) && !e.es.includes('¡')) faults.push(`${e.id} Spanish exclamation without ¡: ${e.es}`);
        for (const lang of languages) if (e[lang] === '') faults.push(`${e.id} empty ${lang}`);
      }
    }
    expect(faults).toEqual([]);
  });
});
