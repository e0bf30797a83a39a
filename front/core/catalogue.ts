// The content catalogue: the themes offered for the current language pair (built-in themes,
// then the learner's own lists), their usable words and sentences, distinct random picks, the
// words due for review, and each game's remembered theme. Everything follows the language
// pair, the interface language, the custom lists and the progress state live.
import { computed, type ComputedRef, type Ref } from 'vue';
import { compareKey, sameWord } from './compare';
import type { Entry, LoadedContent } from './content';
import type { LanguageCode } from './languages';
import { isDue, recordKey, type ProgressState } from './progress';
import { defaultRandom, shuffle, type RandomSource } from './random';
import type { Level } from './themes';

/** The prefix of the theme id of a custom list. */
export const customPrefix = 'mes:';
export const customCategory = 'Mes listes';
export const customIcon = '📝';

/** A custom list as the catalogue sees it (the lists store owns the rest). */
export interface CatalogueList {
  id: string;
  name: string;
  langA: string;
  langB: string;
  words: readonly ListRow[];
  sentences: readonly ListRow[];
}
export interface ListRow {
  id: string;
  a: string;
  b: string;
}

/** A theme as games and pages see it. */
export interface ThemeView {
  id: string;
  name: string;
  description: string;
  icon: string;
  level: Level | null;
  category: string;
  /** Usable words and sentences for the current pair. */
  words: number;
  sentences: number;
  custom: boolean;
}

export interface CatalogueSources {
  content: LoadedContent;
  settings: { readonly native: LanguageCode; readonly target: LanguageCode };
  i18n: { t(key: string): string; hasKey(key: string): boolean; readonly locale: { value: string } };
  progress: { readonly state: ProgressState };
  lists?: () => readonly CatalogueList[];
  /** The current time; the due words follow it when it is reactive (the shared clock). */
  now?: () => number;
  random?: RandomSource;
}

export interface GameThemeChoice {
  list: ComputedRef<ThemeView[]>;
  theme: Ref<string>;
  canSpeak: ComputedRef<boolean>;
}

export interface Catalogue {
  readonly native: LanguageCode;
  readonly target: LanguageCode;
  readonly themes: ThemeView[];
  readonly wordThemes: ThemeView[];
  readonly sentenceThemes: ThemeView[];
  wordsIn(themeId: string): Entry[];
  sentencesIn(themeId: string): Entry[];
  pickDistinct(entries: readonly Entry[], count: number): Entry[];
  readonly dueWords: Entry[];
  readonly dueCount: number;
  /** The displayed category of a theme ("cat.<category>", else the raw category). */
  categoryName(category: string): string;
}

export function isCustomTheme(id: string): boolean {
  return id.startsWith(customPrefix);
}

/** The complete rows of a list as entries: `a` under langA, `b` under langB. */
export function listEntries(list: CatalogueList, kind: 'words' | 'sentences'): Entry[] {
  const theme = customPrefix + list.id;
  return list[kind]
    .filter((row) => row.a.trim() !== '' && row.b.trim() !== '')
    .map((row) => {
      const entry: Entry = { id: `${list.id}.${row.id}`, theme, en: '', fr: '', it: '', es: '', de: '' };
      entry[list.langA as LanguageCode] = row.a;
      entry[list.langB as LanguageCode] = row.b;
      return entry;
    });
}

/**
 * Takes candidates in shuffled order, skipping any whose native or target comparison key was
 * already taken, until `count` are taken (the result may be shorter).
 */
export function pickDistinct(
  entries: readonly Entry[],
  count: number,
  native: LanguageCode,
  target: LanguageCode,
  random: RandomSource = defaultRandom,
): Entry[] {
  const nativeKeys = new Set<string>();
  const targetKeys = new Set<string>();
  const taken: Entry[] = [];
  for (const entry of shuffle(entries, random)) {
    if (taken.length >= count) break;
    const n = compareKey(entry[native]);
    const t = compareKey(entry[target]);
    if (nativeKeys.has(n) || targetKeys.has(t)) continue;
    nativeKeys.add(n);
    targetKeys.add(t);
    taken.push(entry);
  }
  return taken;
}

export function createCatalogue(sources: CatalogueSources): Catalogue {
  const { content, settings, i18n, progress } = sources;
  const lists = sources.lists ?? (() => []);
  const now = sources.now ?? Date.now;
  const random = sources.random ?? defaultRandom;

  const pair = computed(() => ({ native: settings.native, target: settings.target }));

  // Built-in entries minus those whose two sides are the same word, per theme and pair.
  const usable = computed(() => {
    const { native, target } = pair.value;
    const byTheme = new Map<string, { words: Entry[]; sentences: Entry[] }>();
    for (const [id, parsed] of content.byTheme) {
      const keep = (e: Entry) => !sameWord(e[native], e[target]);
      byTheme.set(id, { words: parsed.words.filter(keep), sentences: parsed.sentences.filter(keep) });
    }
    return byTheme;
  });

  const matchingLists = computed(() => {
    const { native, target } = pair.value;
    return lists().filter(
      (l) => (l.langA === native && l.langB === target) || (l.langA === target && l.langB === native),
    );
  });

  const categoryName = (category: string) =>
    i18n.hasKey(`cat.${category}`) ? i18n.t(`cat.${category}`) : category;

  const themes = computed<ThemeView[]>(() => {
    void i18n.locale.value; // names follow the interface language
    const builtIn = content.themes.map((t) => {
      const u = usable.value.get(t.id);
      return {
        id: t.id,
        name: i18n.t(`theme.${t.id}.name`),
        description: i18n.t(`theme.${t.id}.desc`),
        icon: t.icon,
        level: t.level,
        category: t.category,
        words: u?.words.length ?? 0,
        sentences: u?.sentences.length ?? 0,
        custom: false,
      };
    });
    const custom = matchingLists.value.map((l) => ({
      id: customPrefix + l.id,
      name: l.name,
      description: '',
      icon: customIcon,
      level: null,
      category: customCategory,
      words: listEntries(l, 'words').length,
      sentences: listEntries(l, 'sentences').length,
      custom: true,
    }));
    return [...builtIn, ...custom];
  });
  const wordThemes = computed(() => themes.value.filter((t) => t.words > 0));
  const sentenceThemes = computed(() => themes.value.filter((t) => t.sentences > 0));

  function entriesIn(themeId: string, kind: 'words' | 'sentences'): Entry[] {
    if (isCustomTheme(themeId)) {
      const list = matchingLists.value.find((l) => customPrefix + l.id === themeId);
      return list ? listEntries(list, kind) : [];
    }
    return usable.value.get(themeId)?.[kind] ?? [];
  }

  const dueWords = computed(() => {
    const { target } = pair.value;
    const records = progress.state.words;
    const time = now();
    const candidates = [
      ...content.themes.flatMap((t) => usable.value.get(t.id)?.words ?? []),
      ...matchingLists.value.flatMap((l) => listEntries(l, 'words')),
    ];
    return candidates.filter((e) => {
      const record = records[recordKey(target, e.id)];
      return record !== undefined && isDue(record, time);
    });
  });

  return {
    get native() {
      return pair.value.native;
    },
    get target() {
      return pair.value.target;
    },
    get themes() {
      return themes.value;
    },
    get wordThemes() {
      return wordThemes.value;
    },
    get sentenceThemes() {
      return sentenceThemes.value;
    },
    wordsIn: (id) => entriesIn(id, 'words'),
    sentencesIn: (id) => entriesIn(id, 'sentences'),
    pickDistinct: (entries, count) => pickDistinct(entries, count, pair.value.native, pair.value.target, random),
    get dueWords() {
      return dueWords.value;
    },
    get dueCount() {
      return dueWords.value.length;
    },
    categoryName,
  };
}

/**
 * A game's theme choice: the offered list (sentence themes for sentence games, without custom
 * lists for games that need a voice), the stored theme when that list holds it, else "bases".
 */
export function gameThemeChoice(
  catalogue: Catalogue,
  stored: Ref<string>,
  options: { sentences?: boolean; voice?: boolean } = {},
): GameThemeChoice {
  const list = computed(() => {
    const base = options.sentences ? catalogue.sentenceThemes : catalogue.wordThemes;
    return options.voice ? base.filter((t) => !t.custom) : base;
  });
  const theme = computed<string>({
    get: () => (list.value.some((t) => t.id === stored.value) ? stored.value : 'bases'),
    set: (id) => {
      stored.value = id;
    },
  });
  const canSpeak = computed(() => !isCustomTheme(theme.value));
  return { list, theme, canSpeak };
}
