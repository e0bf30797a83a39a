// The entries a learner got wrong in one session: listed in the session's summary and dealt
// again on request, words as flash cards and sentences in the translation game.
import type { Entry } from '@core/content';

/** A word (it has a review record), a sentence, or a grammar question. */
export type MissedKind = 'word' | 'sentence' | 'question';

export interface MissedItem {
  id: string;
  kind: MissedKind;
  /** The text in the language learnt. */
  target: string;
  /** Its meaning in the learner's language ("" when the item has none). */
  native: string;
  /** Whether the summary offers to hear it (the game speaks, and it is no custom-list entry). */
  speakable: boolean;
}

/** Adds a miss once: an item answered wrongly twice in a session is listed once. */
export function addMiss(missed: MissedItem[], item: MissedItem): void {
  if (!missed.some((m) => m.kind === item.kind && m.id === item.id)) missed.push(item);
}

/** The query key carrying the ids of a practice deck, per game. */
export const PRACTICE_WORDS = 'mots';
export const PRACTICE_SENTENCES = 'phrases';

export interface PracticeRoute {
  path: string;
  query: Record<string, string>;
}

/**
 * Where "practise these now" leads: the missed words on flash cards, or the missed sentences in
 * the translation game. None for grammar questions, which neither game can deal.
 */
export function practiceRoute(missed: readonly MissedItem[]): PracticeRoute | null {
  const words = missed.filter((m) => m.kind === 'word').map((m) => m.id);
  if (words.length > 0) return { path: '/jeux/cartes', query: { [PRACTICE_WORDS]: words.join(',') } };
  const sentences = missed.filter((m) => m.kind === 'sentence').map((m) => m.id);
  if (sentences.length > 0) return { path: '/jeux/traduction', query: { [PRACTICE_SENTENCES]: sentences.join(',') } };
  return null;
}

/** The ids of a practice deck from a route query value, each once, in order. */
export function practiceIds(value: unknown): string[] {
  const text = Array.isArray(value) ? value[0] : value;
  if (typeof text !== 'string') return [];
  return [...new Set(text.split(',').map((id) => id.trim()).filter((id) => id !== ''))];
}

/**
 * The entries of `ids`, looked up among the usable entries of their themes (`pool` gives a
 * theme's entries: built-in ids start with their theme, custom-list ids with their list's id).
 * Ids that no longer name a usable entry (another language pair, a deleted list) are skipped.
 */
export function entriesById(ids: readonly string[], pool: (themeId: string) => readonly Entry[]): Entry[] {
  const found: Entry[] = [];
  for (const id of ids) {
    const dot = id.indexOf('.');
    if (dot <= 0) continue;
    const owner = id.slice(0, dot);
    const entry = [owner, `mes:${owner}`].flatMap((theme) => pool(theme)).find((e) => e.id === id);
    if (entry) found.push(entry);
  }
  return found;
}

/** The miss of a vocabulary entry seen from a language pair. */
export function missOfEntry(entry: Entry, kind: MissedKind, target: string, native: string, speaks: boolean): MissedItem {
  const texts = entry as unknown as Record<string, string>;
  return {
    id: entry.id,
    kind,
    target: texts[target] ?? '',
    native: texts[native] ?? '',
    speakable: speaks && !entry.theme.startsWith('mes:'),
  };
}
