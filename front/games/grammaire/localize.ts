// The French explanations and glosses of the grammar bank shown in the interface language:
// a table of whole texts first, then templates for the explanations built from a pattern
// (article, German plural, present tense), and the French text when neither knows it.
import explanationTable from '@content/grammar/explanations.json';
import glossTable from '@content/grammar/glosses.json';

type Translations = Partial<Record<string, string>>;

export const explanationRows = explanationTable as Readonly<Record<string, Translations>>;
export const glossRows = glossTable as Readonly<Record<string, Translations>>;

const genderWords: Readonly<Record<string, Translations>> = {
  masculin: { en: 'masculine', it: 'maschile', es: 'masculino', de: 'männlich' },
  féminin: { en: 'feminine', it: 'femminile', es: 'femenino', de: 'weiblich' },
  neutre: { en: 'neuter', it: 'neutro', es: 'neutro', de: 'sächlich' },
};

/** Fills a template: {1}..{3} are the captured texts, {g} the translated gender word. */
type Filler = (captured: string[], gender: string) => string;

interface Template {
  /** Matched against the French text; the gender word, when there is one, is the last group. */
  pattern: RegExp;
  gendered: boolean;
  text: Readonly<Record<string, Filler>>;
}

/** German adjective ending for the gender word in the singular-noun templates. */
const germanNoun = (gender: string) => (gender === 'männlich' ? 'männliches' : 'weibliches');

export const templates: readonly Template[] = [
  {
    pattern: /^« (.+?) » : nom (masculin|féminin), un seul\.$/,
    gendered: true,
    text: {
      en: ([a], g) => `"${a}": ${g} noun, singular.`,
      it: ([a], g) => `«${a}»: nome ${g}, singolare.`,
      es: ([a], g) => `«${a}»: nombre ${g}, singular.`,
      de: ([a], g) => `„${a}“: ${germanNoun(g)} Nomen, Singular.`,
    },
  },
  {
    pattern: /^« (.+?) » : nom (masculin|féminin)\.$/,
    gendered: true,
    text: {
      en: ([a], g) => `"${a}": ${g} noun.`,
      it: ([a], g) => `«${a}»: nome ${g}.`,
      es: ([a], g) => `«${a}»: nombre ${g}.`,
      de: ([a], g) => `„${a}“: ${germanNoun(g)} Nomen.`,
    },
  },
  {
    pattern: /^« (.+?) » : nom (masculin|féminin|neutre) — le genre allemand/,
    gendered: true,
    text: {
      en: ([a], g) => `"${a}": ${g} noun — German gender is learned with each word, there is no reliable rule.`,
      it: ([a], g) => `«${a}»: nome ${g} — il genere tedesco si impara con ogni parola, non c'è una regola affidabile.`,
      es: ([a], g) => `«${a}»: nombre ${g} — el género alemán se aprende con cada palabra, no hay una regla fiable.`,
      de: ([a], g) => `„${a}“: ${g}es Nomen — das Genus lernt man mit jedem Wort, es gibt keine zuverlässige Regel.`,
    },
  },
  {
    pattern: /^Pluriel en « -e » \(parfois avec un umlaut : (.+?) → (.+?)\) — l'un/,
    gendered: false,
    text: {
      en: ([a, b]) =>
        `Plural in "-e" (sometimes with an umlaut: ${a} → ${b}) — one of the five German plural types, to be learned by heart with each word.`,
      it: ([a, b]) =>
        `Plurale in «-e» (a volte con dieresi: ${a} → ${b}) — uno dei cinque tipi di plurale tedesco, da imparare a memoria con ogni parola.`,
      es: ([a, b]) =>
        `Plural en «-e» (a veces con diéresis: ${a} → ${b}) — uno de los cinco tipos de plural alemán, que se aprende de memoria con cada palabra.`,
      de: ([a, b]) =>
        `Plural auf „-e“ (manchmal mit Umlaut: ${a} → ${b}) — eine der fünf deutschen Pluralarten, die man mit jedem Wort auswendig lernt.`,
    },
  },
  {
    pattern: /^« (.+?) » au présent, (.+?) : « (.+?) »\.$/,
    gendered: false,
    text: {
      en: ([a, b, c]) => `"${a}" in the present tense, ${b}: "${c}".`,
      it: ([a, b, c]) => `«${a}» al presente, ${b}: «${c}».`,
      es: ([a, b, c]) => `«${a}» en presente, ${b}: «${c}».`,
      de: ([a, b, c]) => `„${a}“ im Präsens, ${b}: „${c}“.`,
    },
  },
];

/** The template that gives the text of a French explanation, if one matches. */
export function matchTemplate(french: string): { template: Template; captured: string[] } | null {
  for (const template of templates) {
    const match = template.pattern.exec(french);
    if (match) return { template, captured: match.slice(1) };
  }
  return null;
}

/** A French explanation of the bank in the interface language `locale`. */
export function localizeExplanation(french: string, locale: string): string {
  if (locale === 'fr') return french;
  const row = explanationRows[french]?.[locale];
  if (row !== undefined) return row;
  const found = matchTemplate(french);
  const fill = found?.template.text[locale];
  if (!found || !fill) return french;
  const captured = found.captured.slice();
  const genderWord = found.template.gendered ? captured.pop() ?? '' : '';
  const gender = genderWords[genderWord]?.[locale] ?? genderWord;
  return fill(captured, gender);
}

/** A French gloss of the bank in the interface language `locale`. */
export function localizeGloss(french: string, locale: string): string {
  if (locale === 'fr') return french;
  return glossRows[french]?.[locale] ?? french;
}

/**
 * The language a question's gloss is shown in: the interface language, unless the interface
 * speaks the language practised (the gloss would then be the prompt's own sentence, answer
 * included), in which case the learner's native language; none when that is the language
 * practised too.
 */
export function glossLanguage(locale: string, native: string, practised: string): string | null {
  if (locale !== practised) return locale;
  return native !== practised ? native : null;
}

/** The gloss of a question as the page shows it ('' when there is none to show). */
export function shownGloss(question: { gloss?: string; lang: string }, locale: string, native: string): string {
  const language = glossLanguage(locale, native, question.lang);
  return question.gloss !== undefined && language !== null ? localizeGloss(question.gloss, language) : '';
}
