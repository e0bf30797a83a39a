// Message texts: lookup with the French fallback, placeholders "{name}" and plural choices
// "{name|singular|plural}" following each language's plural rule.

export type Catalogue = Readonly<Record<string, string>>;
export type MessageParams = Readonly<Record<string, string | number | null | undefined>>;

/** The reference language, and the one every missing text falls back to. */
export const referenceLanguage = 'fr';

/** French takes the singular for 0 and 1 (0 ≤ n < 2); the other languages for 1 only. */
export function takesSingular(locale: string, n: number): boolean {
  return locale === 'fr' ? n >= 0 && n < 2 : n === 1;
}

// "{", a name, optionally "|" singular "|" plural, then "}".
const placeholder = /\{([\p{L}\p{N}_]+)(?:\|([^|}]*)\|([^}]*))?\}/gu;

/** The placeholder names a text uses (plural choices included). */
export function placeholderNames(text: string): Set<string> {
  return new Set(Array.from(text.matchAll(placeholder), (m) => m[1]));
}

/** Whether a text holds a plural choice. */
export function hasPluralChoice(text: string): boolean {
  return Array.from(text.matchAll(placeholder)).some((m) => m[2] !== undefined);
}

/**
 * Fills the placeholders of a text in one pass (a filled-in value is not scanned again). A
 * placeholder without a value stays as written.
 */
export function formatMessage(text: string, params: MessageParams | undefined, locale: string): string {
  if (!params) return text;
  return text.replace(placeholder, (whole, name: string, singular?: string, plural?: string) => {
    if (!Object.hasOwn(params, name)) return whole;
    const value = params[name];
    if (value === undefined || value === null) return whole;
    if (singular === undefined) return String(value);
    return takesSingular(locale, Number(value)) ? singular : (plural ?? '');
  });
}

/**
 * The text of a key in the locale's catalogue, else in the French one, else the key itself.
 * An empty text is a text and does not fall back.
 */
export function lookupMessage(catalogues: Readonly<Record<string, Catalogue>>, locale: string, key: string): string {
  const own = catalogues[locale];
  if (own && Object.hasOwn(own, key)) return own[key];
  const reference = catalogues[referenceLanguage];
  if (reference && Object.hasOwn(reference, key)) return reference[key];
  return key;
}

/** The marks French typography sets off with a no-break space. */
export type SpacedMark = '!' | '?' | ':' | ';';

const noBreakSpace = '\u00a0';

/** The marks Spanish also opens a sentence with, upside down. */
const spanishOpening: Partial<Record<SpacedMark, string>> = { '!': '¡', '?': '¿' };

/**
 * A text followed by a mark: French puts a no-break space before it, the other languages none;
 * Spanish opens an exclamation or a question with "¡" or "¿" (unless the text already does).
 */
export function withMark(text: string, mark: SpacedMark, locale: string): string {
  if (locale === 'fr') return `${text}${noBreakSpace}${mark}`;
  const opening = locale === 'es' ? spanishOpening[mark] : undefined;
  return opening && !text.startsWith(opening) ? `${opening}${text}${mark}` : `${text}${mark}`;
}

/** Each language's quotation marks, without inner spaces except in French. */
const quotationMarks: Readonly<Record<string, readonly [string, string]>> = {
  fr: [`«${noBreakSpace}`, `${noBreakSpace}»`],
  en: ['“', '”'],
  it: ['«', '»'],
  es: ['«', '»'],
  de: ['„', '“'],
};

/** A text between the quotation marks of the locale (French ones for an unknown locale). */
export function quoted(text: string, locale: string): string {
  const [open, close] = quotationMarks[locale] ?? quotationMarks[referenceLanguage];
  return `${open}${text}${close}`;
}

/** A whole percentage (0 to 100) as the language writes it: "42 %" in French, "42%" in English. */
export function percentText(value: number, numberLocale: string): string {
  return new Intl.NumberFormat(numberLocale, { style: 'percent', maximumFractionDigits: 0 }).format(value / 100);
}
