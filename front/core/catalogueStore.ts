// The shared content catalogue of the application: the shipped themes of the available
// levels, parsed once, seen through the current settings, texts, progress and custom lists.
import { useClock } from './clock';
import { createCatalogue, gameThemeChoice, type Catalogue, type CatalogueList, type GameThemeChoice } from './catalogue';
import { loadContent, type LoadedContent } from './content';
import { useI18n } from './i18n';
import { useProgress } from './progressStore';
import { availability } from './release';
import { useSettings } from './settings';
import { sharedStore, storedTheme } from './storage';
import { themeTexts } from './theme-texts';

/** The parsed content; throws the content error of a malformed line. */
export function useContent(): LoadedContent {
  return sharedStore('content', () => loadContent(themeTexts, availability));
}

let listSource: () => readonly CatalogueList[] = () => [];

/** Lets the custom lists store offer its lists as themes. */
export function provideCatalogueLists(source: () => readonly CatalogueList[]): void {
  listSource = source;
}

export function useCatalogue(): Catalogue {
  return sharedStore('catalogue', () =>
    createCatalogue({
      content: useContent(),
      settings: useSettings(),
      i18n: useI18n(),
      progress: useProgress(),
      lists: () => listSource(),
      now: useClock().now,
    }),
  );
}

/** The theme choice of a game ("cartes", "traduction", ...), remembered per game. */
export function useGameTheme(game: string, options: { sentences?: boolean; voice?: boolean } = {}): GameThemeChoice {
  return gameThemeChoice(useCatalogue(), storedTheme(game), options);
}
