// The five languages of the application, always listed in the order fr, en, it, es, de, and
// the languages this copy offers (those the release plan makes available).
import { availability as releaseAvailability, type Availability } from './release';

export type LanguageCode = 'fr' | 'en' | 'it' | 'es' | 'de';

export interface Language {
  code: LanguageCode;
  /** The language's name in itself. */
  native: string;
  /** Its French name. */
  name: string;
  /** The language tag for speech and for date and number formatting. */
  speech: string;
}

export const languages: readonly Language[] = [
  { code: 'fr', native: 'Français', name: 'Français', speech: 'fr-FR' },
  { code: 'en', native: 'English', name: 'Anglais', speech: 'en-GB' },
  { code: 'it', native: 'Italiano', name: 'Italien', speech: 'it-IT' },
  { code: 'es', native: 'Español', name: 'Espagnol', speech: 'es-ES' },
  { code: 'de', native: 'Deutsch', name: 'Allemand', speech: 'de-DE' },
];

export const languageCodes: readonly LanguageCode[] = languages.map((l) => l.code);

export function isLanguageCode(code: unknown): code is LanguageCode {
  return typeof code === 'string' && (languageCodes as readonly string[]).includes(code);
}

export function languageOf(code: string): Language | undefined {
  return languages.find((l) => l.code === code);
}

/** The offered languages in table order. */
export function offeredLanguages(avail: Availability = releaseAvailability): LanguageCode[] {
  return languageCodes.filter((code) => avail.languageAvailable(code));
}

export function isOffered(code: unknown, avail: Availability = releaseAvailability): code is LanguageCode {
  return isLanguageCode(code) && avail.languageAvailable(code);
}

/** The first offered language other than `code` (table order). */
export function firstOfferedOther(code: string, avail: Availability = releaseAvailability): LanguageCode | undefined {
  return offeredLanguages(avail).find((c) => c !== code);
}

/**
 * The native language a fresh start assumes: the first two letters of the web view's language
 * in lower case when that language is offered, else English ("C" locales give "en" too).
 */
export function defaultNativeLanguage(systemLanguage: string | undefined, avail: Availability = releaseAvailability): LanguageCode {
  const code = (systemLanguage ?? '').slice(0, 2).toLowerCase();
  return isOffered(code, avail) ? code : 'en';
}

/** The web view's language, "" when the page has no navigator. */
export function systemLanguage(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.language ?? '');
}
