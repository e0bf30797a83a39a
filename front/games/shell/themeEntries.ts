// The rows of the theme picker (built-in themes, custom lists, grammar topics) and their
// grouping by category, groups in the order their first entries appear.

export interface ThemeEntry {
  /** A built-in theme id, "mes:<list id>" for a custom list, or a grammar topic id. */
  id: string;
  /** Already in the interface language. */
  name: string;
  icon: string;
  /** CEFR level of a built-in theme ("A1" to "C1"). */
  level?: string | null;
  /** French category name ("Les essentiels", "Mes listes", "Règles"); also the suffix of "cat.<category>". */
  category?: string | null;
  description?: string;
  /** Playable words (grammar: questions). */
  words?: number | null;
  /** Playable sentences (absent for grammar topics). */
  sentences?: number | null;
  custom?: boolean;
}

/** What the picker counts: a theme's words or sentences, or a grammar topic's questions. */
export type PickerUnit = 'words' | 'sentences' | 'questions';

export interface ThemeGroup {
  /** The raw category, "" for entries without one. */
  category: string;
  entries: ThemeEntry[];
}

export function groupThemes(entries: readonly ThemeEntry[]): ThemeGroup[] {
  const groups = new Map<string, ThemeGroup>();
  for (const entry of entries) {
    const category = entry.category ?? '';
    let group = groups.get(category);
    if (!group) {
      group = { category, entries: [] };
      groups.set(category, group);
    }
    group.entries.push(entry);
  }
  return [...groups.values()];
}

/** How many of a theme's words are mastered, out of all its words. */
export interface ThemeMastery {
  mastered: number;
  total: number;
}

/**
 * The mastery of a picker entry: built-in themes (they have a level) count all their words,
 * custom lists their complete rows; grammar topics have no words to master and get none.
 */
export function themeMastery(
  entry: ThemeEntry,
  wordIds: (themeId: string) => readonly string[],
  isMastered: (entryId: string) => boolean,
): ThemeMastery | null {
  if (!entry.level && !entry.custom) return null;
  const ids = wordIds(entry.id);
  if (ids.length === 0) return null;
  return { mastered: ids.filter(isMastered).length, total: ids.length };
}
