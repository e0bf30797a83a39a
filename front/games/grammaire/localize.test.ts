import { describe, expect, it } from 'vitest';
import { buildBank } from './bank';
import {
  explanationRows,
  glossLanguage,
  glossRows,
  localizeExplanation,
  localizeGloss,
  matchTemplate,
  shownGloss,
} from './localize';

const bank = buildBank();
const explanationOf = (topic: string, lang: string, prompt: string) =>
  bank.find((q) => q.topic === topic && q.lang === lang && q.prompt === prompt)!.explanation;
const others = ['en', 'it', 'es', 'de'] as const;

describe('explanations in the interface language', () => {
  it.each([
    // The articles of French, Italian and Spanish: the two noun templates.
    ['articles', 'fr', '___ chat', 'en', '"le chat": masculine noun, singular.'],
    ['articles', 'fr', '___ fleur', 'de', '„la fleur“: weibliches Nomen, Singular.'],
    ['articles', 'fr', '___ soleil', 'de', '„le soleil“: männliches Nomen, Singular.'],
    ['articles', 'it', '___ casa', 'es', '«la casa»: nombre femenino.'],
    ['articles', 'es', '___ perro', 'it', '«el perro»: nome maschile.'],
    // German articles: the gender template, neuter included.
    ['articles', 'de', '___ Haus', 'en', '"das Haus": neuter noun — German gender is learned with each word, there is no reliable rule.'],
    ['articles', 'de', '___ Katze', 'de', '„die Katze“: weibliches Nomen — das Genus lernt man mit jedem Wort, es gibt keine zuverlässige Regel.'],
    ['articles', 'de', '___ Buch', 'de', '„das Buch“: sächliches Nomen — das Genus lernt man mit jedem Wort, es gibt keine zuverlässige Regel.'],
    ['articles', 'de', '___ Hund', 'it', "«der Hund»: nome maschile — il genere tedesco si impara con ogni parola, non c'è una regola affidabile."],
    // Rows of the table win over templates, and rules without a template come from the table.
    ['articles', 'it', '___ specchio', 'es', '«lo» ante una palabra masculina que empieza por s + consonante, z, gn, ps o y (en italiano).'],
    ['articles', 'en', '___ hour', 'de', '„an“ steht vor einem Vokal-LAUT („an hour“: das h ist stumm).'],
    ['pluriel', 'de', 'Stuhl', 'es',
      'Plural en «-e» (a veces con diéresis: Stuhl → Stühle) — uno de los cinco tipos de plural alemán, que se aprende de memoria con cada palabra.'],
    ['pluriel', 'de', 'Sohn', 'en',
      'Plural in "-e" (sometimes with an umlaut: Sohn → Söhne) — one of the five German plural types, to be learned by heart with each word.'],
    ['conjugaison', 'fr', 'Nous ___ (finir)', 'en', '"finir" in the present tense, nous: "finissons".'],
    ['conjugaison', 'de', 'Du ___ (machen)', 'de', '„machen“ im Präsens, du: „machst“.'],
    ['conjugaison', 'it', 'Voi ___ (parlare)', 'it', '«parlare» al presente, voi: «parlate».'],
    ['negation', 'es', 'Hablo español.', 'it', '«no» si mette subito prima del verbo, senza aggiungere altro (in spagnolo).'],
    ['passe', 'fr', 'Elle ___ partie très tôt ce matin.', 'en', '"partir" is conjugated with "être" in the passé composé.'],
  ])('%s %s "%s" in %s', (topic, lang, prompt, locale, expected) => {
    expect(localizeExplanation(explanationOf(topic, lang, prompt), locale)).toBe(expected);
  });

  it('shows the French text in a French interface and when nothing knows it', () => {
    const french = explanationOf('articles', 'fr', '___ chat');
    expect(localizeExplanation(french, 'fr')).toBe(french);
    expect(localizeExplanation('Une règle ajoutée plus tard.', 'en')).toBe('Une règle ajoutée plus tard.');
    expect(localizeExplanation('« x » : nom neutre.', 'en')).toBe('« x » : nom neutre.');
  });

  it('covers every explanation of the bank: 101 table rows, the rest by templates', () => {
    const distinct = [...new Set(bank.map((q) => q.explanation))];
    const untemplated = distinct.filter((text) => matchTemplate(text) === null);
    expect(untemplated).toHaveLength(101);
    expect(Object.keys(explanationRows).sort()).toEqual(untemplated.sort());
    for (const text of distinct) {
      for (const locale of others) expect(localizeExplanation(text, locale), `${locale}: ${text}`).not.toBe(text);
    }
  });

  it('writes each language with its own quotation marks', () => {
    for (const [french, row] of Object.entries(explanationRows)) {
      expect(Object.keys(row).sort(), french).toEqual(['de', 'en', 'es', 'it']);
      expect(row.en, french).not.toMatch(/[«»„“]/);
      for (const text of [row.it, row.es]) expect(text, french).not.toMatch(/["„“]|« | »/);
      expect(row.de, french).not.toMatch(/[«»"]/);
    }
  });
});

describe('glosses in the interface language', () => {
  it('has a row for each of the 92 glosses of the bank, in four languages', () => {
    const distinct = [...new Set(bank.flatMap((q) => (q.gloss ? [q.gloss] : [])))];
    expect(distinct).toHaveLength(92);
    expect(Object.keys(glossRows).sort()).toEqual(distinct.sort());
    for (const row of Object.values(glossRows)) expect(Object.keys(row).sort()).toEqual(['de', 'en', 'es', 'it']);
  });

  it.each([
    ['chat', 'fr', 'chat'],
    ['chat', 'en', 'cat'],
    ['chat', 'it', 'gatto'],
    ['chat', 'es', 'gato'],
    ['chat', 'de', 'Katze'],
    ['Hier, je suis allé au marché.', 'en', 'Yesterday, I went to the market.'],
    ['Hier, je suis allé au marché.', 'it', 'Ieri sono andato al mercato.'],
    ['Hier, je suis allé au marché.', 'es', 'Ayer fui al mercado.'],
    ['Hier, je suis allé au marché.', 'de', 'Gestern bin ich zum Markt gegangen.'],
    ['licorne', 'en', 'licorne'],
  ])('"%s" in %s is "%s"', (gloss, locale, expected) => {
    expect(localizeGloss(gloss, locale)).toBe(expected);
  });
});

describe('the language a gloss is shown in', () => {
  const byId = (id: string) => bank.find((q) => q.id === id)!;

  // g193: English "Yesterday I ___ to the market. (go)", glossed "Hier, je suis allé au marché.".
  it.each([
    // interface, native: the gloss shown
    ['fr', 'de', 'Hier, je suis allé au marché.'],
    ['de', 'fr', 'Gestern bin ich zum Markt gegangen.'],
    ['it', 'es', 'Ieri sono andato al mercato.'],
    // An English interface would show the answer, "went": the native language instead.
    ['en', 'fr', 'Hier, je suis allé au marché.'],
    ['en', 'es', 'Ayer fui al mercado.'],
  ])('an English question with a %s interface and %s as native language', (locale, native, expected) => {
    expect(shownGloss(byId('g193'), locale, native)).toBe(expected);
  });

  it('is the native language only when the interface speaks the language practised, and none when both do', () => {
    expect(glossLanguage('it', 'fr', 'it')).toBe('fr');
    expect(glossLanguage('fr', 'en', 'it')).toBe('fr');
    expect(glossLanguage('it', 'it', 'it')).toBeNull();
    expect(shownGloss({ lang: 'it', gloss: 'chat' }, 'it', 'it')).toBe('');
    expect(shownGloss({ lang: 'it' }, 'fr', 'en')).toBe('');
  });
});
