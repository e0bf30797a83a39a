// Properties of the theme text parser over generated texts: arbitrary text is parsed or
// refused with the one documented error naming the right line, and a well-formed text gives
// back exactly the entries it was written from.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { ContentError, parseTheme, slug } from './content';

const piece = fc.constantFrom('a', 'Le chat', ' ', '\t', '|', '||', '#', '[words]', '[sentences]', '[Words]', '\n', '\r\n', '\r',
  'é', '¿', '😀', '\u00a0', '\uFEFF');
const themeText = fc.oneof(
  fc.array(piece, { maxLength: 60 }).map((p) => p.join('')),
  fc.string({ unit: 'binary', maxLength: 200 }),
);

describe('theme texts', () => {
  it('parses any text or refuses it with the line it stops at', () => {
    fc.assert(
      fc.property(themeText, (text) => {
        let parsed;
        try {
          parsed = parseTheme('t', text);
        } catch (error) {
          expect(error).toBeInstanceOf(ContentError);
          const match = /^Thème « t », ligne (\d+) invalide : ([^]*)$/.exec((error as Error).message);
          expect(match).not.toBeNull();
          const line = text.split(/\r?\n/)[Number(match![1]) - 1];
          expect(line).toBeDefined();
          expect(match![2]).toBe(line.trim());
          return;
        }
        for (const entry of [...parsed.words, ...parsed.sentences]) {
          expect(entry.theme).toBe('t');
          for (const field of [entry.en, entry.fr, entry.it, entry.es, entry.de]) {
            expect(field).not.toBe('');
            expect(field).toBe(field.trim());
            expect(field).not.toContain('|');
          }
        }
      }),
      { numRuns: 1000 },
    );
  });

  // One text of an entry line: trimmed, not empty, without "|" or a line feed.
  const field = fc
    .string({ unit: 'binary', minLength: 1, maxLength: 12 })
    .map((s) => s.replace(/[|\n]/g, 'x').trim())
    .filter((s) => s !== '');
  const entry = fc.tuple(field, field, field, field, field).filter(([en]) => !en.startsWith('#'));
  const section = fc.record({ kind: fc.constantFrom('words', 'sentences'), entries: fc.array(entry, { maxLength: 5 }) });
  const filler = fc.constantFrom('', '   ', '# a comment', '#', '\t');

  it('gives back the entries of a well-formed text, with stable ids', () => {
    fc.assert(
      fc.property(fc.array(section, { maxLength: 5 }), filler, fc.constantFrom('\n', '\r\n'), fc.constantFrom('', '  '), (sections, blank, eol, pad) => {
        const lines: string[] = [blank];
        for (const s of sections) {
          lines.push(`${pad}[${s.kind}]`, blank);
          for (const fields of s.entries) lines.push(pad + fields.join(` ${pad}|${pad} `) + pad);
        }
        const parsed = parseTheme('maison', lines.join(eol));

        const written = (kind: string) => sections.filter((s) => s.kind === kind).flatMap((s) => s.entries);
        const toEntry = ([en, fr, it, es, de]: string[]) => ({ en, fr, it, es, de });
        expect(parsed.words.map(({ en, fr, it, es, de }) => ({ en, fr, it, es, de }))).toEqual(written('words').map(toEntry));
        expect(parsed.sentences.map(({ en, fr, it, es, de }) => ({ en, fr, it, es, de }))).toEqual(written('sentences').map(toEntry));
        // Words are named after their English text; sentences are counted on across sections.
        expect(parsed.words.map((w) => w.id)).toEqual(written('words').map(([en]) => `maison.${slug(en)}`));
        expect(parsed.sentences.map((s) => s.id)).toEqual(written('sentences').map((_, i) => `maison.${i + 1}`));
      }),
      { numRuns: 500 },
    );
  });

  it('makes slugs of lower-case letters and digits joined by single dashes, stable when made again', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'binary', maxLength: 40 }), (text) => {
        const s = slug(text);
        expect(s).toMatch(/^(?:[a-z0-9]+(?:-[a-z0-9]+)*)?$/);
        expect(slug(s)).toBe(s);
      }),
      { numRuns: 1000 },
    );
  });
});
