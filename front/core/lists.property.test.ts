// Properties of the list import, export and repair over generated input: pasted text of any
// shape, files in any encoding, hand-edited stored lists.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { cleanText, decodeListFile, exportText, limits, parseImport, repairLists, splitLine, textLimit, type List, type ListKind, type Row } from './lists';
import { isLanguageCode } from './languages';
import { seededRandom } from './random';

const NOW = 1_700_000_000_000;

// Text built from the pieces that matter to the parser, so that separators, quotes, line
// breaks and spreadsheet markers meet often; and plain text of any code points.
const piece = fc.constantFrom('a', 'chat', 'B', ' ', '  ', '\t', ';', '|', ',', '"', '""', '\n', '\r\n', '\r', '\uFEFF',
  '=', '-', '+', '@', "'", 'é', 'ß', '😀', '\u00a0', 'fr', 'en', 'Français', 'english');
const pastedText = fc.oneof(
  fc.array(piece, { maxLength: 60 }).map((pieces) => pieces.join('')),
  fc.string({ unit: 'binary', maxLength: 200 }),
);
const kind = fc.constantFrom<ListKind>('words', 'sentences');

const nonBlankLines = (text: string) =>
  text.replace(/^\uFEFF/, '').split(/\r?\n/).filter((line) => line.trim() !== '').length;

/** The checks every imported text passes, whatever it was. */
function expectSoundImport(text: string, k: ListKind) {
  const result = parseImport(text, 'fr', 'en', k);
  const lines = nonBlankLines(text);
  const counted = result.entries.length - result.extraPairs + result.skipped + result.headerLines;
  // Every line is an entry (or several pairs joined by ";"), skipped or a "#" header line, except a language header on the first line.
  expect(counted === lines || counted === lines - 1).toBe(true);
  expect(result.skippedLines.map((s) => s.line)).toEqual([...new Set(result.skippedLines.map((s) => s.line))].sort((x, y) => x - y));
  expect(result.skippedLines).toHaveLength(result.skipped);
  // Without a separator only the dashed and semicolon lines of other programs give entries.
  if (result.delimiter === null) expect(result.entries).toHaveLength(result.looseLines);
  for (const { a, b } of result.entries) {
    for (const field of [a, b]) {
      expect(field).not.toBe('');
      expect(field.length).toBeLessThanOrEqual(textLimit(k));
      expect(field).toBe(field.trim());
      expect(field).not.toMatch(/\s\s|[\t\n\r]/);
      expect(field).not.toMatch(/[\ud800-\udbff]$/);
    }
  }
}

describe('import of pasted text', () => {
  it('never throws, and gives cleaned entries and a count for every line', () => {
    fc.assert(fc.property(pastedText, kind, (text, k) => expectSoundImport(text, k)), { numRuns: 500 });
  });

  it('reads files of any bytes as the page decodes them', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), kind, (bytes, k) => {
        const file = decodeListFile(bytes);
        // Only bytes that are not UTF-8 are read as Windows-1252, which decodes every byte.
        if (file.encoding === 'windows-1252') expect(file.text).toHaveLength(bytes.length);
        expectSoundImport(file.text, k);
      }),
      { numRuns: 300 },
    );
  });
});

// Row texts as the store holds them: anything typed or pasted into a row field.
const rowText = fc.oneof(fc.array(piece, { maxLength: 12 }).map((p) => p.join('')), fc.string({ unit: 'binary', maxLength: 40 }));
const storedRows = fc.array(fc.record({ a: rowText, b: rowText }), { maxLength: 20 }).map((pairs) =>
  pairs.map((pair, i): Row => ({ id: `r${i}`, ...pair })),
);

/** A first line that names the list's two languages is a header, so no such row starts an export. */
const looksLikeHeader = (rows: Row[]) => {
  const first = rows.find((r) => r.a.trim() !== '' && r.b.trim() !== '');
  return first !== undefined && parseImport(`${first.a};${first.b}\nx;y`, 'fr', 'en', 'words').entries.length === 1;
};

describe('export and import', () => {
  it('reads an export back as the complete rows, cleaned as an import cleans them', () => {
    fc.assert(
      fc.property(storedRows, kind, (rows, k) => {
        fc.pre(!looksLikeHeader(rows));
        const complete = rows.filter((r) => r.a.trim() !== '' && r.b.trim() !== '');
        const result = parseImport(exportText(rows), 'fr', 'en', k);
        expect(result.entries).toEqual(complete.map((r) => ({ a: cleanText(r.a, textLimit(k)), b: cleanText(r.b, textLimit(k)) })));
        expect(result.skipped).toBe(0);
      }),
      { numRuns: 1000 },
    );
  });

  it('writes no field that a spreadsheet would compute', () => {
    fc.assert(
      fc.property(storedRows, (rows) => {
        const lines = exportText(rows).split('\n').filter((line) => line !== '');
        for (const field of lines.flatMap((line) => splitLine(line, ';'))) {
          expect(field.trimStart()).not.toMatch(/^[=+\-@]/);
        }
      }),
      { numRuns: 500 },
    );
  });
});

// ---- Repair of the stored lists ---------------------------------------------------------------

const repair = (value: unknown, seed = 1) => repairLists(value, { now: NOW, random: seededRandom(seed) });

/** What every repaired value is: the shape the store and the games rely on. */
function expectValidLists(lists: List[]) {
  expect(Array.isArray(lists)).toBe(true);
  expect(lists.length).toBeLessThanOrEqual(limits.lists);
  expect(new Set(lists.map((l) => l.id)).size).toBe(lists.length);
  for (const list of lists) {
    expect(Object.keys(list).sort()).toEqual(['id', 'langA', 'langB', 'name', 'sentences', 'updatedAt', 'words']);
    expect(typeof list.id).toBe('string');
    expect(list.id.length).toBeGreaterThan(0);
    expect(list.id.length).toBeLessThanOrEqual(limits.id);
    expect(typeof list.name).toBe('string');
    expect(list.name.length).toBeGreaterThan(0);
    expect(list.name.length).toBeLessThanOrEqual(limits.name);
    expect(isLanguageCode(list.langA) && isLanguageCode(list.langB) && list.langA !== list.langB).toBe(true);
    expect(Number.isFinite(list.updatedAt)).toBe(true);
    for (const k of ['words', 'sentences'] as const) {
      const rows = list[k];
      expect(Array.isArray(rows)).toBe(true);
      expect(rows.length).toBeLessThanOrEqual(k === 'words' ? limits.words : limits.sentences);
      expect(new Set(rows.map((r) => r.id)).size).toBe(rows.length);
      for (const row of rows) {
        expect(Object.keys(row).sort()).toEqual(['a', 'b', 'id']);
        expect(row.id.length).toBeGreaterThan(0);
        expect(row.id.length).toBeLessThanOrEqual(limits.id);
        for (const text of [row.a, row.b]) {
          expect(typeof text).toBe('string');
          expect(text.length).toBeLessThanOrEqual(textLimit(k));
        }
      }
    }
  }
}

// Stored values as a hand edit or an older version may leave them: mostly list-shaped, with
// any field of any JSON kind, and ids that repeat.
const anyJson = fc.jsonValue({ maxDepth: 2 });
const id = fc.oneof(fc.constantFrom('', 'a', 'b', 'x'.repeat(30)), fc.string({ maxLength: 30 }), anyJson);
const storedRow = fc.oneof(
  fc.record({ id, a: fc.oneof(fc.string({ maxLength: 250 }), anyJson), b: fc.oneof(fc.string({ maxLength: 250 }), anyJson) }, { requiredKeys: [] }),
  anyJson,
);
const storedList = fc.oneof(
  fc.record(
    {
      id,
      name: fc.oneof(fc.string({ maxLength: 50 }), anyJson),
      langA: fc.constantFrom('fr', 'en', 'de', 'it', 'xx', 7, null),
      langB: fc.constantFrom('fr', 'en', 'de', 'it', 'xx', 7, null),
      words: fc.oneof(fc.array(storedRow, { maxLength: 8 }), anyJson),
      sentences: fc.oneof(fc.array(storedRow, { maxLength: 8 }), anyJson),
      updatedAt: fc.oneof(fc.double(), anyJson),
    },
    { requiredKeys: [] },
  ),
  anyJson,
);
const storedValue = fc.oneof(fc.array(storedList, { maxLength: 8 }), anyJson);

describe('repair at load', () => {
  it('always gives lists of a valid shape, and changes nothing in an already repaired value', () => {
    fc.assert(
      fc.property(storedValue, fc.integer(), (value, seed) => {
        const repaired = repair(value, seed);
        expectValidLists(repaired);
        expect(repair(repaired, seed + 1)).toEqual(repaired);
        // What is stored is JSON: the repaired value survives being written and read.
        expect(repair(JSON.parse(JSON.stringify(repaired)), seed + 2)).toEqual(repaired);
      }),
      { numRuns: 500 },
    );
  });

  it('keeps every list with two known languages among the first 50, in order', () => {
    fc.assert(
      fc.property(fc.array(storedList, { maxLength: 60 }), (value) => {
        const kept = value
          .slice(0, limits.lists)
          .filter((l) => typeof l === 'object' && l !== null && !Array.isArray(l))
          .filter((l) => {
            const { langA, langB } = l as Record<string, unknown>;
            return isLanguageCode(langA) && isLanguageCode(langB) && langA !== langB;
          });
        expect(repair(value).map((l) => [l.langA, l.langB])).toEqual(kept.map((l) => {
          const { langA, langB } = l as Record<string, unknown>;
          return [langA, langB];
        }));
      }),
      { numRuns: 300 },
    );
  });
});
