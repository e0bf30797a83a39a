// The learner's own word and sentence lists: their limits, the cleaning of typed texts, the
// repair of the stored value, duplicates, the paste-and-file import, the export text and file
// name, and the shared store kept under "kalemba.lists" that offers the lists as themes.
import type { Ref } from 'vue';
import { customPrefix, isCustomTheme, listEntries, type CatalogueList } from './catalogue';
import { provideCatalogueLists } from './catalogueStore';
import { compareKey, foldAccents } from './compare';
import type { Entry } from './content';
import { isLanguageCode, isOffered, languageOf } from './languages';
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
}

/**
 * The stored lists brought back to a valid shape (anything unreadable dropped or replaced). A
 * list in a language this copy does not offer (one written by a later version, or restored from
 * its backup) is kept as it is: the store does not show it, and a later version finds it again.
 */
export function repairLists(value: unknown, options: RepairOptions = {}): List[] {
  const now = options.now ?? Date.now();
  const random = options.random ?? defaultRandom;
  if (!Array.isArray(value)) return [];
  const used = new Set<string>();
  const lists: List[] = [];
  for (const item of value.slice(0, limits.lists)) {
    if (!isObject(item)) continue;
    const { langA, langB } = item;
    if (!isLanguageCode(langA) || !isLanguageCode(langB) || langA === langB) continue;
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
      // (+ 0 turns a stored -0 into the 0 that JSON will read back.)
      updatedAt: typeof item.updatedAt === 'number' && Number.isFinite(item.updatedAt) ? item.updatedAt + 0 : now,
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

/** A separator between the two texts of a line; " - " stands for a dash between spaces (-, – or —). */
export type Separator = '\t' | ';' | '|' | ',' | ' ' | ':' | '::' | '=' | ' - ';

/** Why a line gave no entry: not two fields at the separator, or one of the two is empty. */
export type SkipReason = 'fields' | 'empty';

export interface SkippedLine {
  /** Line number in the text, from 1, blank lines included, so that it can be found there. */
  line: number;
  text: string;
  reason: SkipReason;
}

export interface ImportResult {
  entries: Array<{ a: string; b: string }>;
  skipped: number;
  delimiter: Separator | null;
  /** The skipped lines, in order. */
  skippedLines: SkippedLine[];
  /** "#name:value" lines at the top of an export from another program, read and not imported. */
  headerLines: number;
  /** Entries taken from "term - definition", "term;definition" and such lines the separator missed. */
  looseLines: number;
  /** Entries beyond one per line: lines holding several "term,definition" pairs joined by ";". */
  extraPairs: number;
}

/**
 * Splits a line at a separator. A double quote opens a quoted part when the field holds only
 * white space so far (that white space is dropped); inside, two double quotes give one and a
 * single one closes the part. Elsewhere a double quote is an ordinary character.
 */
export function splitLine(line: string, separator: string): string[] {
  if (separator === ' - ') return line.split(dash);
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
    } else if (line.startsWith(separator, i)) {
      fields.push(field);
      field = '';
      i += separator.length - 1;
    } else {
      field += c;
    }
  }
  fields.push(field);
  return fields;
}

/** A dash between spaces, as in "term - definition". */
const dash = /\s+[-–—]\s+/;

/**
 * The one separator of pasted lines, chosen for the whole text: of tab, ";" and "|" in this
 * order, the one found on the most lines, at least half of them (a later one must be found on
 * strictly more lines); else of "::", a dash between spaces and "=", the one that splits the
 * most lines in two texts, at least half of them; else "," when every line holds exactly two
 * fields at commas. So a comma inside a definition ("la maison - the house, the home") stays
 * in it. A separator inside a quoted field does not count, so that an exported text with a tab
 * inside its quotes reads back the same.
 */
export function detectSeparator(lines: readonly string[]): Separator | null {
  const pick = (candidates: readonly Separator[], found: (fields: string[]) => boolean): Separator | null => {
    let best: Separator | null = null;
    let bestCount = 0;
    for (const candidate of candidates) {
      const count = lines.filter((line) => found(splitLine(line, candidate))).length;
      if (count > bestCount && count >= lines.length / 2) {
        best = candidate;
        bestCount = count;
      }
    }
    return best;
  };
  const best =
    pick(['\t', ';', '|'], (fields) => fields.length > 1) ??
    pick(['::', ' - ', '='], (fields) => fields.length === 2 && fields.every((field) => field.trim() !== ''));
  if (best) return best;
  if (lines.length > 0 && lines.every((line) => splitLine(line, ',').length === 2)) return ',';
  return null;
}

/**
 * Lines holding several "term,definition" pairs joined by ";" ("chat,cat;chien,dog"), as some
 * programs write a whole set on one line: each pair is a line of its own, split at ",". Read so
 * only when every line is made of such pairs (two texts each), one line at least holds two of
 * them and no text is quoted, so that a "term;definition" text with commas in a few of its
 * texts stays as it is.
 */
function pairsJoinedBySemicolons(lines: readonly string[]): string[][] | null {
  // Quoted texts (this program's own export quotes a text holding a comma) are no such pairs.
  if (lines.some((line) => line.includes('"'))) return null;
  const parts = lines.map((line) => line.split(';').filter((part, i, all) => i < all.length - 1 || part.trim() !== ''));
  const isPair = (part: string) => {
    const fields = part.split(',');
    return fields.length === 2 && fields.every((field) => field.trim() !== '');
  };
  return parts.every((line) => line.every(isPair)) && parts.some((line) => line.length > 1) ? parts : null;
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

// ---- Exports of other programs -------------------------------------------------------------

// Flash-card and vocabulary programs export tab-separated lines, often under header lines of
// the form "#name:value" ("#separator:tab", "#html:true", "#columns:Front<tab>Back",
// "#tags column:3"). Their fields may hold HTML.

const headerLine = /^#([A-Za-z][A-Za-z ]*):(.*)$/;

const separatorNames: Readonly<Record<string, Separator>> = {
  tab: '\t',
  '\t': '\t',
  comma: ',',
  ',': ',',
  semicolon: ';',
  ';': ';',
  pipe: '|',
  '|': '|',
  space: ' ',
  ' ': ' ',
  colon: ':',
  ':': ':',
};

interface ExportHeader {
  lines: number;
  separator: Separator | null;
  /** Whether the fields hold HTML: said by "#html:", else assumed under such a header. */
  html: boolean;
  /** Field positions (from 0) that hold tags, a deck or a card type rather than the texts. */
  extraColumns: Set<number>;
}

/** Column names, in a "#columns:" line, of fields that hold no text to learn. */
const extraColumnNames = new Set(['tags', 'tag', 'deck', 'notetype', 'note type', 'guid', 'id']);

/** The "#name:value" lines that open `lines`, or nothing when the first line is not one. */
function readExportHeader(lines: readonly string[]): ExportHeader | null {
  const header: ExportHeader = { lines: 0, separator: null, html: true, extraColumns: new Set() };
  let columns: string | null = null;
  for (const line of lines) {
    const match = headerLine.exec(line);
    if (!match) break;
    header.lines++;
    const name = match[1].trim().toLowerCase();
    const value = match[2];
    if (name === 'separator') header.separator = separatorNames[value.toLowerCase()] ?? separatorNames[value.trim().toLowerCase()] ?? null;
    else if (name === 'html') header.html = value.trim().toLowerCase() !== 'false';
    else if (name === 'columns') columns = value;
    else if (name.endsWith(' column')) {
      const position = Number.parseInt(value.trim(), 10);
      if (position >= 1) header.extraColumns.add(position - 1);
    }
  }
  // "#columns:Front<tab>Back<tab>Tags" names the columns in the separator of the lines.
  if (columns !== null) {
    splitLine(columns, header.separator ?? '\t').forEach((column, i) => {
      if (extraColumnNames.has(column.trim().toLowerCase())) header.extraColumns.add(i);
    });
  }
  return header.lines > 0 ? header : null;
}

const namedEntities: Readonly<Record<string, string>> = {
  amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ', shy: '',
  laquo: '«', raquo: '»', lsquo: '‘', rsquo: '’', ldquo: '“', rdquo: '”', hellip: '…', ndash: '–', mdash: '—',
  iexcl: '¡', iquest: '¿', euro: '€', middot: '·', deg: '°',
  agrave: 'à', aacute: 'á', acirc: 'â', atilde: 'ã', auml: 'ä', aring: 'å', aelig: 'æ', ccedil: 'ç',
  egrave: 'è', eacute: 'é', ecirc: 'ê', euml: 'ë', igrave: 'ì', iacute: 'í', icirc: 'î', iuml: 'ï',
  ntilde: 'ñ', ograve: 'ò', oacute: 'ó', ocirc: 'ô', otilde: 'õ', ouml: 'ö', oslash: 'ø', oelig: 'œ',
  ugrave: 'ù', uacute: 'ú', ucirc: 'û', uuml: 'ü', yacute: 'ý', yuml: 'ÿ', szlig: 'ß',
};

function decodeEntity(whole: string, body: string): string {
  if (body.startsWith('#')) {
    const code = /^#x/i.test(body) ? Number.parseInt(body.slice(2), 16) : Number.parseInt(body.slice(1), 10);
    return Number.isInteger(code) && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : whole;
  }
  const lower = body.toLowerCase();
  const letter = namedEntities[lower];
  if (letter === undefined) return whole;
  // "&Eacute;" is the capital of "&eacute;".
  return body !== lower && body[0] !== lower[0] ? letter.toUpperCase() : letter;
}

/** The text of an HTML field: tags and comments removed (line breaks and blocks as spaces), entities decoded. */
export function htmlToText(html: string): string {
  return html
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/<(?:br|\/?(?:div|p|li|ul|ol|tr|td|th|h[1-6]))\b[^<>]*>/gi, ' ')
    .replace(/<\/?[A-Za-z][^<>]*>/g, '')
    .replace(/&(#[0-9]{1,7}|#x[0-9a-f]{1,6}|[a-z]{2,8});/gi, decodeEntity);
}

/**
 * The two texts of a line the separator did not split in two, when it holds no tab:
 * "term;definition", "term - definition" with one dash between spaces, "term::definition" or
 * "term = definition". A comma stays inside its text.
 */
function looseFields(line: string): string[] | null {
  if (line.includes('\t')) return null;
  for (const separator of [';', ' - ', '::', '='] as const) {
    const fields = splitLine(line, separator);
    if (fields.length === 2) return fields;
  }
  return null;
}

// ---- The parser ----------------------------------------------------------------------------

/** "[sound:file.mp3]": a reference to a sound file of the program that exported the line. */
const soundReference = /\[sound:[^\]]*\]/gi;

/** A field of an imported line, cleaned, with an export's apostrophe removed before the cut. */
function importField(field: string, max: number, html: boolean): string {
  const text = (html ? htmlToText(field) : field).replace(soundReference, ' ');
  return cut(unprotectField(cleanText(text, Infinity)), max);
}

const nameKey = (text: string) => foldAccents(text.trim().toLowerCase());

/** The code, French name and own name of a language, as compared for a header line. */
function languageNames(code: string): Set<string> {
  const language = languageOf(code);
  return new Set([code, language?.name ?? '', language?.native ?? ''].filter((n) => n !== '').map(nameKey));
}

/**
 * Pairs of texts from pasted lines or a file, for a list of `langA` and `langB`. Beyond its own
 * separated lines, it reads the plain-text exports of other programs: their "#name:value"
 * header lines (whose separator it follows), HTML in their fields, and "term - definition" or
 * "term;definition" lines where the separator found no two fields.
 */
export function parseImport(text: string, langA: string, langB: string, kind: ListKind): ImportResult {
  const numbered = text
    .replace(/^\uFEFF/, '')
    .split(/\r?\n/)
    .map((line, index) => ({ line, number: index + 1 }))
    .filter(({ line }) => line.trim() !== '');
  const header = readExportHeader(numbered.map(({ line }) => line));
  let rows = numbered.slice(header?.lines ?? 0);
  let delimiter = header?.separator ?? detectSeparator(rows.map(({ line }) => line));
  const pairs = delimiter === ';' && !header ? pairsJoinedBySemicolons(rows.map(({ line }) => line)) : null;
  if (pairs) {
    rows = rows.flatMap(({ number }, i) => pairs[i].map((line) => ({ line, number })));
    delimiter = ',';
  }
  const extraPairs = pairs ? rows.length - pairs.length : 0;
  const html = header?.html ?? false;
  const max = textLimit(kind);
  const namesA = languageNames(langA);
  const namesB = languageNames(langB);
  const result: ImportResult = { entries: [], skipped: 0, delimiter, skippedLines: [], headerLines: header?.lines ?? 0, looseLines: 0, extraPairs };
  const skip = (line: string, number: number, reason: SkipReason) => {
    result.skipped++;
    result.skippedLines.push({ line: number, text: line, reason });
  };
  rows.forEach(({ line, number }, index) => {
    let fields = delimiter ? splitLine(line, delimiter) : [];
    if (header && header.extraColumns.size > 0) fields = fields.filter((_, i) => !header.extraColumns.has(i));
    let loose = false;
    if (fields.length !== 2) {
      const found = looseFields(line);
      if (!found) return skip(line, number, 'fields');
      fields = found;
      loose = true;
    }
    const a = importField(fields[0], max, html || loose);
    const b = importField(fields[1], max, html || loose);
    if (index === 0 && namesA.has(nameKey(a)) && namesB.has(nameKey(b))) return;
    if (a === '' || b === '') return skip(line, number, 'empty');
    result.entries.push({ a, b });
    if (loose) result.looseLines++;
  });
  return result;
}

// ---- Files ---------------------------------------------------------------------------------

export type FileEncoding = 'utf-8' | 'utf-16le' | 'utf-16be' | 'windows-1252';

/**
 * The text of an imported file: UTF-8 when its bytes are valid UTF-8, UTF-16 after its
 * byte-order mark, else Windows-1252, in which spreadsheets on Windows save their text files.
 */
export function decodeListFile(bytes: Uint8Array): { text: string; encoding: FileEncoding } {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return { text: new TextDecoder('utf-16le').decode(bytes), encoding: 'utf-16le' };
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return { text: new TextDecoder('utf-16be').decode(bytes), encoding: 'utf-16be' };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), encoding: 'utf-8' };
  } catch {
    return { text: decodeWindows1252(bytes), encoding: 'windows-1252' };
  }
}

// Windows-1252 is Latin-1 but for 0x80–0x9F, where it puts typographic signs and a few letters
// (the five unused bytes keep their own code, as browsers decode them). Decoded here because
// some engines' decoders read that range as Latin-1.
const windows1252High =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

function decodeWindows1252(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    const chunk = Array.from(bytes.subarray(i, i + 8192), (byte) => (byte >= 0x80 && byte <= 0x9f ? windows1252High[byte - 0x80] : String.fromCharCode(byte)));
    text += chunk.join('');
  }
  return text;
}

// ---- Export --------------------------------------------------------------------------------

// White space is written as the import reads it, one space per run: a line break or a tab
// kept inside a field would split its line, or make the tab the separator, when read back.
function exportField(text: string): string {
  const field = protectField(text.replace(/\s+/g, ' '));
  // A comma is quoted too: "x,y;z,w" would read as two pairs joined by ";".
  return /[;"\t|,]/.test(field) ? `"${field.replace(/"/g, '""')}"` : field;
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
  /** Whether one more list may be made: every stored list counts, shown or not. */
  readonly canCreate: boolean;
  /** How many stored lists this copy does not show (a language it does not offer). */
  readonly hidden: number;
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
  stored.value = repairLists(stored.value, { now: now(), random });
  const all = () => stored.value as List[];
  // The lists this copy shows: both languages offered. The others stay stored, untouched.
  const shown = () => all().filter((l) => offered(l.langA) && offered(l.langB));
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
      return shown();
    },
    byId: (id: string) => shown().find((l) => l.id === id),
    get canCreate() {
      return all().length < limits.lists;
    },
    get hidden() {
      return all().length - shown().length;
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
