// The interface language and its texts: `locale` follows the settings live ("auto" means the
// native language), `t` looks a key up in that language's catalogue.
import { computed, type ComputedRef } from 'vue';
import de from '@content/i18n/de.json';
import en from '@content/i18n/en.json';
import es from '@content/i18n/es.json';
import fr from '@content/i18n/fr.json';
import it from '@content/i18n/it.json';
import { languageOf, type LanguageCode } from './languages';
import {
  formatMessage,
  lookupMessage,
  quoted,
  referenceLanguage,
  withMark,
  type Catalogue,
  type MessageParams,
  type SpacedMark,
} from './messages';
import { useSettings } from './settings';
import { sharedStore } from './storage';

export const catalogues: Readonly<Record<LanguageCode, Catalogue>> = { fr, en, it, es, de };

/** What the interface language follows. */
export interface LanguageSettings {
  readonly native: string;
  readonly uiLang: string;
}

export interface I18n {
  /** The interface language code. */
  locale: ComputedRef<string>;
  /** The language tag for dates, weekdays and numbers ("fr-FR", "en-GB", ...). */
  dateLocale: ComputedRef<string>;
  t(key: string, params?: MessageParams): string;
  /** A language's name as a standalone label. */
  langName(code: string): string;
  /** A language's name inside a sentence. */
  langMid(code: string): string;
  /** Whether the French catalogue has the key (optional keys such as "cat.<category>"). */
  hasKey(key: string): boolean;
  /** A text followed by "!", "?", ":" or ";" as the interface language writes it. */
  mark(text: string, mark: SpacedMark): string;
  /** A text between the interface language's quotation marks. */
  quote(text: string): string;
}

/** The interface language: the native language when `uiLang` is "auto", else `uiLang`. */
export function interfaceLanguage(settings: LanguageSettings): string {
  return settings.uiLang === 'auto' ? settings.native : settings.uiLang;
}

export function createI18n(settings: LanguageSettings): I18n {
  const locale = computed(() => interfaceLanguage(settings));
  const dateLocale = computed(() => (languageOf(locale.value) ?? languageOf(referenceLanguage)!).speech);
  const t = (key: string, params?: MessageParams) =>
    formatMessage(lookupMessage(catalogues, locale.value, key), params, locale.value);
  return {
    locale,
    dateLocale,
    t,
    langName: (code) => t(`lang.${code}`),
    langMid: (code) => t(`langMid.${code}`),
    hasKey: (key) => Object.hasOwn(catalogues.fr, key),
    mark: (text, mark) => withMark(text, mark, locale.value),
    quote: (text) => quoted(text, locale.value),
  };
}

/** The interface texts of the application, following the shared settings. */
export function useI18n(): I18n {
  return sharedStore('i18n', () => createI18n(useSettings()));
}
