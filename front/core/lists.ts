// The learner's own word and sentence lists: their limits, the cleaning of typed texts, the
// repair of the stored value, duplicates, the paste-and-file import, the export text and file
// name, and the shared store kept under "kalemba.lists" that offers the lists as themes.
import type { Ref } from 'vue';
import { customPrefix, isCustomTheme, listEntries, type CatalogueList } from './catalogue';
import { provideCatalogueLists } from './catalogueStore';
import { compareKey, foldAccents } from './compare';
import type { Entry } from './content';
import { isOffered, languageOf } from './languages';
import { defaultRandom, type RandomSource } from './random';
import { sharedStore, storedLists } from './storage';

// ---- Data and limits -----------------------------------------------------------------------

export type ListKind = 'words' | 'sentences';

export interface Row {
  id: string;
  a: string;
  b: string;
}

export interface List extends CatalogueList {
  id: string;
  name: string;
  langA: string;
  langB: string;
  words: Row[];
  sentences: Row[];
  /** Time of the last change, milliseconds since the epoch. */
  updatedAt: number;
}

export const limits = {
  lists: 50,
  words: 500,
  sentences: 300,
  name: 40,
  word: 80,
  sentence: 200,
  id: 24,
} as const;

export const defaultListName = 'Ma liste';

/** The most rows a list holds of a kind. */
export function rowLimit(kind: ListKind): number {
  return kind === 'words' ? limits.words : limits.sentences;
}

/** The most characters per side of a row of a kind. */
export function textLimit(kind: ListKind): number {
  return kind === 'words' ? limits.word : limits.sentence;
}

export { isCustomTheme as isListTheme };

/** The theme id under which the games offer a list. */
export function listThemeId(list: { id: string }): string {
  return customPrefix + list.id;
}

/** The complete rows of a kind as vocabulary entries. */
export function rowsAsEntries(list: List, kind: ListKind): Entry[] {
  return listEntries(list, kind);
}

export function isComplete(row: Row): boolean {
  return row.a.trim() !== '' && row.b.trim() !== '';
}

export function completeRows(rows: readonly Row[]): Row[] {
  return rows.filter(isComplete);
}

export function completeCount(rows: readonly Row[]): number {
  return completeRows(rows).length;
}

// ---- Texts and identifiers -----------------------------------------------------------------

/** The first `max` characters, never ending on half of a surrogate pair. */
export function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  const head = text.slice(0, max);
  const last = head.charCodeAt(head.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? head.slice(0, -1) : head;
}

/** Every run of white space as one space, both ends trimmed, cut to `max` characters. */
export function cleanText(text: string, max: number): string {
  return cut(text.replace(/\s+/g, ' ').trim(), max);
}

/** Six random base-36 characters and the last four base-36 digits of the time. */
export function newId(now: number, random: RandomSource = defaultRandom): string {
  const digits = '0123456789abcdefghijklmnopqrstuvwxyz';
  let id = '';
  for (let i = 0; i < 6; i++) id += digits[Math.min(35, Math.floor(random() * 36))];
  return id + Math.floor(now).toString(36).slice(-4).padStart(4, '0');
}

/** A new identifier that none of `used` holds yet. */
function freshId(used: ReadonlySet<string>, now: number, random: RandomSource): string {
  let id = newId(now, random);
  while (used.has(id)) id = newId(now, random);
  return id;
}

// ---- Repair at load ------------------------------------------------------------------------

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

function repairRows(value: unknown, kind: ListKind, now: number, random: RandomSource): Row[] {
  if (!Array.isArray(value)) return [];
  const max = textLimit(kind);
  const used = new Set<string>();
  const rows: Row[] = [];
  for (const item of value.slice(0, rowLimit(kind))) {
    if (!isObject(item)) continue;
    let id = cut(textOf(item.id), limits.id);
    if (id === '' || used.has(id)) id = freshId(used, now, random);
    used.add(id);
    rows.push({ id, a: cut(textOf(item.a), max), b: cut(textOf(item.b), max) });
  }
  return rows;
}

export interface RepairOptions {
  now?: number;
  random?: RandomSource;
  /** Whether a language is offered by this copy. */
  offered?: (code: unknown) => boolean;
}

/** The stored lists brought back to a valid shape (anything unreadable dropped or replaced). */
export function repairLists(value: unknown, options: RepairOptions = {}): List[] {
  const now = options.now ?? Date.now();
  const random = options.random ?? defaultRandom;
  const offered = options.offered ?? ((code: unknown) => isOffered(code));
  if (!Array.isArray(value)) return [];
  const used = new Set<string>();
  const lists: List[] = [];
  for (const item of value.slice(0, limits.lists)) {
    if (!isObject(item)) continue;
    const { langA, langB } = item;
    if (!offered(langA) || !offered(langB) || langA === langB) continue;
    let id = cut(textOf(item.id), limits.id);
    if (id === '' || used.has(id)) id = freshId(used, now, random);
    used.add(id);
    const name = cut(textOf(item.name), limits.name);
    lists.push({
      id,
      name: name === '' ? defaultListName : name,
      langA: langA as string,
      langB: langB as string,
      words: repairRows(item.words, 'words', now, random),
      sentences: repairRows(item.sentences, 'sentences', now, random),
      updatedAt: typeof item.updatedAt === 'number' && Number.isFinite(item.updatedAt) ? item.updatedAt : now,
    });
  }
  return lists;
}

// ---- Duplicates ----------------------------------------------------------------------------

/**
 * One flag per row: a row repeats an earlier one when the comparison key of its `a` (or of its
 * `b`) is not empty and was already met on the same side.
 */
export function duplicateFlags(rows: readonly Row[]): boolean[] {
  const seenA = new Set<string>();
  const seenB = new Set<string>();
  return rows.map((row) => {
    const a = compareKey(row.a);
    const b = compareKey(row.b);
    const duplicate = (a !== '' && seenA.has(a)) || (b !== '' && seenB.has(b));
    seenA.add(a);
    seenB.add(b);
    return duplicate;
  });
}

// ---- Import --------------------------------------------------------------------------------

export type Separator = '\t' | ';' | '|' | ',';

export interface ImportResult {
  entries: Array<{ a: string; b: string }>;
  skipped: number;
  delimiter: Separator | null;
}

/**
 * Splits a line at a separator. A double quote opens a quoted part when the field holds only
 * white space so far (that white space is dropped); inside, two double quotes give one and a
 * single one closes the part. Elsewhere a double quote is an ordinary character.
 */
export function splitLine(line: string, separator: string): string[] {
  const fields: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quoted) {
      if (c === '"') {
        if (line[i + 1] === '"') {
          field += '"';
          i++;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c === '"' && field.trim() === '') {
      field = '';
      quoted = true;
    } else if (c === separator) {
      fields.push(field);
      field = '';
    } else {
      field += c;
    }
  }
  fields.push(field);
  return fields;
}

/**
 * The separator of pasted lines: of tab, ";" and "|" in this order, the one found on the most
 * lines, at least half of them (a later one must be found on strictly more lines); else ","
 * when every line holds exactly two fields at commas. A separator inside a quoted field does
 * not count, so that an exported text with a tab inside its quotes reads back the same.
 */
export function detectSeparator(lines: readonly string[]): Separator | null {
  let best: Separator | null = null;
  let bestCount = 0;
  for (const candidate of ['\t', ';', '|'] as const) {
    const count = lines.filter((line) => splitLine(line, candidate).length > 1).length;
    if (count > bestCount && count >= lines.length / 2) {
      best = candidate;
      bestCount = count;
    }
  }
  if (best) return best;
  if (lines.length > 0 && lines.every((line) => splitLine(line, ',').length === 2)) return ',';
  return null;
}

// A spreadsheet reads a field that begins with "=", "+", "-" or "@" as a formula, so the export
// puts an apostrophe, which spreadsheets show as text, before such a field. So that the import
// can take exactly that apostrophe off again, a field that already begins with apostrophes
// followed by one of those characters ("'-ish") gets one more: the import removes one
// apostrophe from every field that begins with apostrophes and such a character, and leaves
// any other field (such as "'s") alone.
const formulaStart = /^'*[=+\-@]/;
const protectedStart = /^'+[=+\-@]/;

/** The field as written in the export: one apostrophe before a field a spreadsheet would compute. */
export function protectField(text: string): string {
  const trimmed = text.trimStart(); // the import drops leading white space anyway
  return formulaStart.test(trimmed) ? `'${trimmed}` : text;
}

/** The text of an exported field: the apostrophe added by `protectField` removed. */
export function unprotectField(text: string): string {
  return protectedStart.test(text) ? text.slice(1) : text;
}

/** A field of an imported line, cleaned, with an export's apostrophe removed before the cut. */
function importField(field: string, max: number): string {
  return cut(unprotectField(cleanText(field, Infinity)), max);
}

const nameKey = (text: string) => foldAccents(text.trim().toLowerCase());

/** The code, French name and own name of a language, as compared for a header line. */
function languageNames(code: string): Set<string> {
  const language = languageOf(code);
  return new Set([code, language?.name ?? '', language?.native ?? ''].filter((n) => n !== '').map(nameKey));
}

/** Pairs of texts from pasted lines or a file, for a list of `langA` and `langB`. */
export function parseImport(text: string, langA: string, langB: string, kind: ListKind): ImportResult {
  const lines = text
    .replace(/^\uFEFF/, '')
    .split(/\r?\n/)
    .filter((line) => line.trim() !== '');
  const delimiter = detectSeparator(lines);
  const max = textLimit(kind);
  const namesA = languageNames(langA);
  const namesB = languageNames(langB);
  const entries: ImportResult['entries'] = [];
  let skipped = 0;
  lines.forEach((line, index) => {
    const fields = delimiter ? splitLine(line, delimiter) : [];
    if (fields.length !== 2) {
      skipped++;
      return;
    }
    const a = importField(fields[0], max);
    const b = importField(fields[1], max);
    if (index === 0 && namesA.has(nameKey(a)) && namesB.has(nameKey(b))) return;
    if (a === '' || b === '') {
      skipped++;
      return;
    }
    entries.push({ a, b });
  });
  return { entries, skipped, delimiter };
}

// ---- Export --------------------------------------------------------------------------------

// White space is written as the import reads it, one space per run: a line break or a tab
// kept inside a field would split its line, or make the tab the separator, when read back.
function exportField(text: string): string {
  const field = protectField(text.replace(/\s+/g, ' '));
  return /[;"\t|]/.test(field) ? `"${field.replace(/"/g, '""')}"` : field;
}

/**
 * The complete rows as "a;b" lines (quoted where needed, and kept from being read as formulas),
 * without header or final line feed.
 */
export function exportText(rows: readonly Row[]): string {
  return completeRows(rows)
    .map((row) => `${exportField(row.a)};${exportField(row.b)}`)
    .join('\n');
}

/** "<name>-<kind word>.csv" with the characters file names refuse replaced. */
export function exportFileName(name: string, kindWord: string, fallback = 'liste'): string {
  const base = name
    .trim()
    .replace(/[\\/:*?"<>|]/g, ' ')
    .replace(/\s+/g, '-')
    .replace(/^-+|-+$/g, '');
  return `${base === '' ? fallback : base}-${kindWord}.csv`;
}

// ---- The store -----------------------------------------------------------------------------

export interface Lists {
  /** The lists in creation order. */
  readonly lists: List[];
  byId(id: string): List | undefined;
  readonly canCreate: boolean;
  create(name: string, langA: string, langB: string): List | undefined;
  remove(id: string): void;
  rename(list: List, name: string): void;
  room(list: List, kind: ListKind): number;
  addEntry(list: List, kind: ListKind, a: string, b: string): boolean;
  addMany(list: List, kind: ListKind, rows: ReadonlyArray<{ a: string; b: string }>): number;
  removeEntry(list: List, kind: ListKind, rowId: string): void;
  clear(list: List, kind: ListKind): void;
  touch(list: List): void;
}

export interface ListsOptions {
  now?: () => number;
  random?: RandomSource;
  offered?: (code: unknown) => boolean;
}

/** The lists store over a stored value, which is repaired at once. */
export function createLists(stored: Ref<unknown[]>, options: ListsOptions = {}): Lists {
  const now = options.now ?? Date.now;
  const random = options.random ?? defaultRandom;
  const offered = options.offered ?? ((code: unknown) => isOffered(code));
  stored.value = repairLists(stored.value, { now: now(), random, offered });
  const all = () => stored.value as List[];
  // The store may be handed a plain list by its caller; the rows it returns are the stored ones.
  const own = (list: List) => all().find((l) => l.id === list.id);

  const touch = (list: List) => {
    const target = own(list);
    if (target) target.updatedAt = now();
  };

  function addEntry(list: List, kind: ListKind, a: string, b: string): boolean {
    const target = own(list);
    if (!target) return false;
    const max = textLimit(kind);
    const row = { a: cleanText(a, max), b: cleanText(b, max) };
    if (row.a === '' || row.b === '' || target[kind].length >= rowLimit(kind)) return false;
    const used = new Set(target[kind].map((r) => r.id));
    target[kind].push({ id: freshId(used, now(), random), ...row });
    target.updatedAt = now();
    return true;
  }

  return {
    get lists() {
      return all();
    },
    byId: (id: string) => all().find((l) => l.id === id),
    get canCreate() {
      return all().length < limits.lists;
    },
    create(name: string, langA: string, langB: string) {
      if (all().length >= limits.lists || langA === langB || !offered(langA) || !offered(langB)) return undefined;
      const cleaned = cleanText(name, limits.name);
      const id = freshId(new Set(all().map((l) => l.id)), now(), random);
      all().push({
        id,
        name: cleaned === '' ? defaultListName : cleaned,
        langA,
        langB,
        words: [],
        sentences: [],
        updatedAt: now(),
      });
      return all()[all().length - 1];
    },
    remove(id: string) {
      const index = all().findIndex((l) => l.id === id);
      if (index >= 0) all().splice(index, 1);
    },
    rename(list: List, name: string) {
      const target = own(list);
      if (!target) return;
      const cleaned = cleanText(name, limits.name);
      if (cleaned !== '') target.name = cleaned;
      target.updatedAt = now();
    },
    room: (list: List, kind: ListKind) => rowLimit(kind) - list[kind].length,
    addEntry,
    addMany: (list: List, kind: ListKind, rows: ReadonlyArray<{ a: string; b: string }>) =>
      rows.filter((row) => addEntry(list, kind, row.a, row.b)).length,
    removeEntry(list: List, kind: ListKind, rowId: string) {
      const target = own(list);
      if (!target) return;
      const index = target[kind].findIndex((r) => r.id === rowId);
      if (index >= 0) target[kind].splice(index, 1);
      target.updatedAt = now();
    },
    clear(list: List, kind: ListKind) {
      const target = own(list);
      if (!target) return;
      target[kind].splice(0);
      target.updatedAt = now();
    },
    touch,
  };
}

/** The learner's lists, read and repaired once, and offered to the catalogue as themes. */
export function useLists(): Lists {
  return sharedStore('lists', () => {
    const store = createLists(storedLists());
    provideCatalogueLists(() => store.lists);
    return store;
  });
}
