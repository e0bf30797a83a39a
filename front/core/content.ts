// The built-in vocabulary: theme texts parsed into words and sentences in five languages.
// Only the themes of the available levels are parsed; their entries keep stable ids
// ("maison.house" for a word, "bases.2" for a sentence) because progress records use them.
import type { Availability } from './release';
import { themeTable, type ThemeRecord } from './themes';

export interface Entry {
  id: string;
  theme: string;
  en: string;
  fr: string;
  it: string;
  es: string;
  de: string;
}

export interface ParsedTheme {
  words: Entry[];
  sentences: Entry[];
}

export interface LoadedContent {
  /** The available themes, in table order. */
  themes: ThemeRecord[];
  /** All words, then all sentences, of the available themes in theme order then file order. */
  words: Entry[];
  sentences: Entry[];
  byTheme: Map<string, ParsedTheme>;
}

/** A malformed line in a shipped theme text (a defect of the content). */
export class ContentError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ContentError';
  }
}

/** The id part made from an English text: "to take off (clothes)" gives "to-take-off-clothes". */
export function slug(text: string): string {
  return text
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

/** Parses one theme text; an absent text is an empty theme. */
export function parseTheme(id: string, text: string | undefined): ParsedTheme {
  const parsed: ParsedTheme = { words: [], sentences: [] };
  let section: 'words' | 'sentences' | null = null;
  const lines = (text ?? '').split(/\r?\n/);
  lines.forEach((raw, index) => {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) return;
    if (line === '[words]' || line === '[sentences]') {
      section = line === '[words]' ? 'words' : 'sentences';
      return;
    }
    const fields = line.split('|').map((f) => f.trim());
    if (section === null || fields.length !== 5 || fields.some((f) => f === '')) {
      throw new ContentError(`Thème « ${id} », ligne ${index + 1} invalide : ${line}`);
    }
    const [en, fr, it, es, de] = fields;
    const list = parsed[section];
    const entryId = section === 'words' ? `${id}.${slug(en)}` : `${id}.${list.length + 1}`;
    list.push({ id: entryId, theme: id, en, fr, it, es, de });
  });
  return parsed;
}

/** Parses the themes that the availability set offers, in table order. */
export function loadContent(
  texts: Readonly<Record<string, string>>,
  availability: Availability,
  table: readonly ThemeRecord[] = themeTable,
): LoadedContent {
  const themes = table.filter((t) => availability.themeAvailable(t.id, t.level));
  const byTheme = new Map<string, ParsedTheme>();
  const words: Entry[] = [];
  const sentences: Entry[] = [];
  for (const theme of themes) {
    const parsed = parseTheme(theme.id, texts[theme.id]);
    byTheme.set(theme.id, parsed);
    words.push(...parsed.words);
    sentences.push(...parsed.sentences);
  }
  return { themes, words, sentences, byTheme };
}
