// Every question of the grammar bank must have exactly one right choice, and nothing shown
// before the answer may give it away. A program cannot judge grammar, so the bank is held to
// rules that catch the ways a second right answer or a give-away slipped in:
//
//  1. 2 to 4 choices, no two equal once case, punctuation and spacing are normalised, and the
//     answer among them.
//  2. The hint (the words in parentheses at the end of a past-tense or comparison prompt) gives
//     the form to change, nothing more:
//     a. it does not hold the answer, and holds no other choice unless it is that choice itself
//        (the unchanged form offered as a trap: "(viel)" with "viel");
//     b. it does not hold the word that tells the answer from a wrong choice differing from it
//        by one word ("(grande)" with "plus grande" and "plus grand");
//     c. in a question on another language than French it is in that language: no word of it
//        is in the question's French gloss ("(plus)" in a Spanish prompt).
//  3. The gloss, in every language the page may show it in (the interface language, or the
//     native language when the interface speaks the language practised), does not hold the
//     answer ("porte", the French gloss of Italian "porta", is its plural).
//  4. An explanation never offers a wrong choice as an accepted alternative ("ou « x »",
//     "aussi « x »"), and it says what the answer does:
//     a. "on ajoute -x" as the whole change means the answer is the base form (the left side
//        of "a → b", else the hint, else the prompt of a plural) followed by x;
//     b. a negation rule quotes at least one construction that the answer uses.
//  5. No wrong choice is a form known to be grammatical for the question's pattern:
//     a. French passé composé gap: no imperfect of avoir or être (that makes a pluperfect,
//        "nous avions mangé", which is correct French);
//     b. English present-tense gap: no simple past of the verb ("We worked" is correct after
//        any subject);
//     c. negation of a verb followed by an infinitive: no wrong choice that negates the
//        infinitive instead ("Je veux ne pas partir", "I want not to leave", "Voglio non
//        partire", "Quiero no salir" are all correct sentences);
//     d. German gap after a sentence-initial "Sie" (she, they or the polite you): a gloss says
//        who is meant, and the answer is the plural form, which the polite "Sie" takes too (a
//        gloss in a language that drops the pronoun, "Llegó ayer.", cannot rule it out);
//     e. Spanish comparison: no "más bueno" or "más malo" among the wrong choices (both are
//        said of taste, kindness or wickedness);
//     f. French gap right after an elided word ("J'___"): every choice starts with a vowel or
//        an h, so that spelling alone rules none out.
import { describe, expect, it } from 'vitest';
import { normalizeAnswer } from '@core/compare';
import { languageCodes } from '@core/languages';
import { buildBank, type GrammarQuestion } from './bank';
import { shownGloss } from './localize';

const bank = buildBank();
const wrongChoices = (q: GrammarQuestion) => q.choices.filter((c) => c !== q.answer);

/** The words of a text, lower case, without punctuation, apostrophes splitting them. */
const words = (text: string) => normalizeAnswer(text).split(/[\s']+/u).filter((w) => w !== '');
/** Whether `text` holds the words of `part` in a row. */
function holds(text: string, part: string): boolean {
  const all = words(text);
  const run = words(part);
  if (run.length === 0) return false;
  return all.some((_, start) => run.every((word, i) => all[start + i] === word));
}

/** The English simple pasts the present-tense rows could offer (regular ones are built). */
const englishIrregularPasts: Readonly<Record<string, string>> = { speak: 'spoke' };

const frenchImperfectAuxiliaries = [
  'avais', 'avait', 'avions', 'aviez', 'avaient', 'étais', 'était', 'étions', 'étiez', 'étaient',
];

/** A negated infinitive after a conjugated verb, per language. */
const negatedInfinitive: Readonly<Record<string, RegExp>> = {
  fr: /\bne pas \p{L}+(?:er|ir|re)\b/u,
  en: /\bnot to \p{L}+/u,
  it: /\b\p{L}+ non \p{L}+(?:are|ere|ire)\b/u,
  es: /\b\p{L}+ no \p{L}+(?:ar|er|ir)\b/u,
};

/** The faults of the hint at the end of a past-tense or comparison prompt. */
function hintFaults(q: GrammarQuestion): string[] {
  const hint = /\(([^()]+)\)$/.exec(q.prompt)?.[1];
  if (hint === undefined) return [];
  const found: string[] = [];
  if (holds(hint, q.answer)) found.push('hint holds the answer');
  for (const wrong of wrongChoices(q)) {
    if (normalizeAnswer(hint) !== normalizeAnswer(wrong) && holds(hint, wrong)) found.push(`hint holds "${wrong}"`);
  }
  const answerWords = words(q.answer);
  for (const wrong of wrongChoices(q)) {
    const wrongWords = words(wrong);
    if (wrongWords.length !== answerWords.length) continue;
    const differ = answerWords.filter((word, i) => word !== wrongWords[i]);
    if (differ.length === 1 && holds(hint, differ[0])) found.push(`hint holds "${differ[0]}", which tells the answer from "${wrong}"`);
  }
  if (q.lang !== 'fr' && q.gloss !== undefined) {
    const french = words(q.gloss);
    const shared = words(hint).filter((word) => french.includes(word));
    if (shared.length > 0) found.push(`French hint "${hint}"`);
  }
  return found;
}

/** The faults of the gloss in every language the page may show it in. */
function glossFaults(q: GrammarQuestion): string[] {
  const found = new Set<string>();
  for (const locale of languageCodes) {
    for (const native of languageCodes.filter((code) => code !== q.lang)) {
      const shown = shownGloss(q, locale, native);
      if (shown !== '' && holds(shown, q.answer)) found.add(`gloss "${shown}" holds the answer`);
    }
  }
  return [...found];
}

/** The faults of the explanation: what it accepts and what it says the answer does. */
function explanationFaults(q: GrammarQuestion): string[] {
  const found: string[] = [];
  for (const wrong of wrongChoices(q)) {
    if (q.explanation.includes(`ou « ${wrong} »`) || q.explanation.includes(`aussi « ${wrong} »`)) {
      found.push(`explanation accepts "${wrong}"`);
    }
  }
  const added = /on ajoute (?:seulement |simplement |un )?(?:« )?-?(\p{L}+)(?: »)?(?=\s*(?:[.:(]|au verbe))/iu.exec(q.explanation)?.[1];
  if (added !== undefined) {
    const arrow = /(\p{L}+) → (\p{L}+)/u.exec(q.explanation);
    const hint = /\((?:to )?([^()]+)\)$/.exec(q.prompt)?.[1];
    const base = arrow?.[1] ?? hint ?? q.prompt;
    if (q.answer !== base + added) found.push(`explanation says ${base} + -${added}, the answer is "${q.answer}"`);
  }
  if (q.topic === 'negation') {
    const quoted = [...q.explanation.matchAll(/« ([^»]+) »/g)].flatMap((m) => m[1].split('/'));
    if (!quoted.some((form) => holds(q.answer, form))) found.push(`explanation teaches ${quoted.join(', ')}, none in the answer`);
  }
  return found;
}

/** The faults the rules find in one question, as readable texts (none for a sound question). */
function faults(q: GrammarQuestion): string[] {
  const found: string[] = [];
  const normalised = q.choices.map(normalizeAnswer);
  if (q.choices.length < 2 || q.choices.length > 4) found.push('2 to 4 choices');
  if (new Set(normalised).size !== normalised.length) found.push('two choices alike');
  if (!q.choices.includes(q.answer)) found.push('answer not among the choices');
  if (q.topic === 'passe' || q.topic === 'comparatifs') found.push(...hintFaults(q));
  found.push(...glossFaults(q), ...explanationFaults(q));

  const wrongs = wrongChoices(q);
  if (q.topic === 'passe' && q.lang === 'fr') {
    for (const wrong of wrongs) if (frenchImperfectAuxiliaries.includes(wrong)) found.push(`pluperfect "${wrong}"`);
  }
  if (q.topic === 'conjugaison' && q.lang === 'en') {
    const verb = /\(to (\w+)\)$/.exec(q.prompt)?.[1] ?? '';
    const pasts = [englishIrregularPasts[verb], verb.endsWith('e') ? `${verb}d` : `${verb}ed`];
    for (const wrong of wrongs) if (pasts.includes(wrong)) found.push(`simple past "${wrong}"`);
  }
  if (q.topic === 'negation') {
    const pattern = negatedInfinitive[q.lang];
    for (const wrong of wrongs) if (pattern?.test(wrong)) found.push(`negated infinitive "${wrong}"`);
  }
  if (q.lang === 'de' && q.prompt.startsWith('Sie ___')) {
    if (q.gloss === undefined) found.push('"Sie" without a gloss');
    if (q.answer !== 'sind' && !q.answer.endsWith('n')) found.push(`"Sie" with the singular "${q.answer}"`);
  }
  if (q.topic === 'comparatifs' && q.lang === 'es') {
    for (const wrong of wrongs) if (/^más (bueno|malo)$/.test(wrong)) found.push(`"${wrong}" is said too`);
  }
  if (q.lang === 'fr' && /'___/.test(q.prompt)) {
    for (const choice of q.choices) if (!/^[aeiouyhâàéèêîôûœ]/iu.test(choice)) found.push(`"${choice}" cannot follow an elision`);
  }
  return found;
}

describe('one right choice per grammar question', () => {
  it('holds for every question of the bank', () => {
    const faulty = bank.map((q) => [q.id, q.prompt, faults(q)] as const).filter(([, , list]) => list.length > 0);
    expect(faulty).toEqual([]);
  });

  // The rules catch the faults they were written for: each row is the question as it once was.
  it.each<[string, Partial<GrammarQuestion>, string]>([
    ['g201', { choices: ['avons', 'sommes', 'avions'] }, 'pluperfect "avions"'],
    ['g117', { choices: ['work', 'works', 'working', 'worked'] }, 'simple past "worked"'],
    ['g113', { choices: ['speak', 'speaks', 'spoke', 'spoken'] }, 'simple past "spoke"'],
    ['g148', { gloss: undefined }, '"Sie" without a gloss'],
    ['g160', { choices: ['Je ne veux pas partir.', 'Je veux ne pas partir.', 'Je veux pas partir ne.'] }, 'negated infinitive "Je veux ne pas partir."'],
    ['g167', { choices: ['I do not want to leave.', 'I want not to leave.', 'I not want to leave.'] }, 'negated infinitive "I want not to leave."'],
    ['g176', { choices: ['Non voglio partire.', 'Voglio non partire.', 'Voglio partire non.'] }, 'negated infinitive "Voglio non partire."'],
    ['g184', { choices: ['No quiero salir.', 'Quiero no salir.', 'Quiero salir no.'] }, 'negated infinitive "Quiero no salir."'],
    ['g248', { choices: ['pire', 'plus pire', 'plus mauvais'], explanation: '« mauvais » a un comparatif irrégulier : pire (ou « plus mauvais »).' }, 'explanation accepts "plus mauvais"'],
    ['g256', { prompt: 'Marco è ___ studente della classe. (il più bravo)' }, 'hint holds the answer'],
    ['g1', { choices: ['le', 'Le ', 'les'] }, 'two choices alike'],
    ['g70', { prompt: 'porta', choices: ['porte', 'porta', 'portee'], answer: 'porte', gloss: 'porte' }, 'gloss "porte" holds the answer'],
    ['g163', { explanation: 'On utilise « do not » (ou « does not » à la 3e personne du singulier) + le verbe.' }, 'explanation teaches do not, does not, none in the answer'],
    ['g204', { prompt: "J'___ fini mon travail.", choices: ['ai', 'suis', 'a'], answer: 'ai' }, '"suis" cannot follow an elision'],
    ['g228', { prompt: 'Sie ___ gestern angekommen.', gloss: 'Elle est arrivée hier.' }, '"Sie" with the singular "ist"'],
    ['g243', { prompt: 'Ma sœur est ___ que moi. (grande)' }, 'hint holds "grande", which tells the answer from "plus grand"'],
    ['g246', { prompt: "Ce film est ___ intéressant que l'autre. (le contraire de plus)" }, 'hint holds "plus"'],
    ['g248', { prompt: "La situation est ___ qu'avant. (mauvaise, en pire)" }, 'hint holds the answer'],
    ['g257', { choices: ['mejor', 'más bueno', 'más mejor'] }, '"más bueno" is said too'],
    ['g258', { choices: ['peor', 'más malo', 'más peor'] }, '"más malo" is said too'],
    ['g261', { gloss: 'Je suis plus grand que toi.' }, 'gloss "Je suis plus grand que toi." holds the answer'],
    ['g263', { prompt: 'Tengo ___ libros que tú. (plus)' }, 'French hint "plus"'],
    ['g264', { prompt: 'Este coche es ___ del mundo. (le plus rapide)' }, 'French hint "le plus rapide"'],
    ['g265', { explanation: 'On ajoute -er : groß → größer.' }, 'explanation says groß + -er, the answer is "größer"'],
  ])('%s as it was breaks a rule', (id, before, fault) => {
    const question = { ...bank.find((q) => q.id === id)!, ...before };
    expect(faults(question)).toContain(fault);
  });

  it('keeps the ids of the mended questions, with their new prompts and choices', () => {
    const mended = Object.fromEntries(
      bank
        .filter((q) => /^g(11[6-9]|12[0-2]|148|160|167|176|184|20[1-8]|248|256)$/.test(q.id))
        .map((q) => [q.id, { prompt: q.prompt, choices: q.choices, answer: q.answer, ...(q.gloss ? { gloss: q.gloss } : {}) }]),
    );
    expect(mended).toEqual({
      g116: { prompt: 'She ___ (to work)', choices: ['work', 'works', 'working', 'to work'], answer: 'works' },
      g117: { prompt: 'We ___ (to work)', choices: ['work', 'works', 'working', 'to work'], answer: 'work' },
      g118: { prompt: 'They ___ (to play)', choices: ['play', 'plays', 'playing', 'to play'], answer: 'play' },
      g119: { prompt: 'It ___ (to play)', choices: ['play', 'plays', 'playing', 'to play'], answer: 'plays' },
      g120: { prompt: 'I ___ (to like)', choices: ['like', 'likes', 'liking', 'to like'], answer: 'like' },
      g121: { prompt: 'She ___ (to like)', choices: ['like', 'likes', 'liking', 'to like'], answer: 'likes' },
      g122: { prompt: 'We ___ (to watch)', choices: ['watch', 'watches', 'watching', 'to watch'], answer: 'watch' },
      g148: {
        prompt: 'Sie ___ (spielen)', choices: ['spiele', 'spielst', 'spielt', 'spielen'], answer: 'spielen',
        gloss: 'ils, elles',
      },
      g160: { prompt: 'Je veux partir.', choices: ['Je ne veux pas partir.', 'Je ne pas veux partir.', 'Je veux pas partir ne.'], answer: 'Je ne veux pas partir.' },
      g167: { prompt: 'I want to leave.', choices: ['I do not want to leave.', 'I do not wants to leave.', 'I not want to leave.'], answer: 'I do not want to leave.' },
      g176: { prompt: 'Voglio partire.', choices: ['Non voglio partire.', 'Non io voglio partire.', 'Voglio partire non.'], answer: 'Non voglio partire.' },
      g184: { prompt: 'Quiero salir.', choices: ['No quiero salir.', 'No yo quiero salir.', 'Quiero salir no.'], answer: 'No quiero salir.' },
      g201: { prompt: 'Hier, nous ___ mangé au restaurant.', choices: ['avons', 'sommes', 'avez'], answer: 'avons' },
      g202: { prompt: 'Elle ___ partie très tôt ce matin.', choices: ['est', 'a', 'sont'], answer: 'est' },
      g203: { prompt: 'Ils ___ arrivés en retard.', choices: ['sont', 'ont', 'sommes'], answer: 'sont' },
      g204: { prompt: 'Il ___ fini son travail.', choices: ['a', 'est', 'as'], answer: 'a' },
      g205: { prompt: 'Nous ___ allés au cinéma.', choices: ['sommes', 'avons', 'sont'], answer: 'sommes' },
      g206: { prompt: 'Tu ___ vu ce film ?', choices: ['as', 'es', 'a'], answer: 'as' },
      g207: { prompt: "Elle ___ tombée dans l'escalier.", choices: ['est', 'a', 'sont'], answer: 'est' },
      g208: { prompt: 'Vous ___ pris le train ?', choices: ['avez', 'êtes', 'avons'], answer: 'avez' },
      g248: { prompt: "La situation est ___ qu'avant. (mauvais)", choices: ['pire', 'plus pire', 'la pire'], answer: 'pire' },
      g256: {
        prompt: 'Marco è ___ studente della classe. (bravo)', choices: ['il più bravo', 'più bravo', 'il migliore più'],
        answer: 'il più bravo', gloss: 'Marco est le meilleur élève de la classe.',
      },
    });
    expect(bank.find((q) => q.id === 'g248')!.explanation).toBe(
      '« mauvais » a un comparatif irrégulier : « pire », jamais « plus pire » ; « la pire » est un superlatif.',
    );
  });

  it('gives the questions that had two right answers, a wrong rule or a give-away their new text', () => {
    const ids = ['g70', 'g163', 'g204', 'g228', 'g243', 'g246', 'g248', 'g257', 'g258', 'g261', 'g263', 'g264', 'g265'];
    const mended = Object.fromEntries(
      bank
        .filter((q) => ids.includes(q.id))
        .map((q) => [q.id, [q.prompt, q.choices.join(' / '), q.gloss ?? null, q.explanation]]),
    );
    expect(mended).toEqual({
      g70: ['sedia', 'sedie / sedia / sediee', 'chaise', 'Les noms en « -a » font leur pluriel en « -e ».'],
      g163: ['We are hungry.', 'We are not hungry. / We not are hungry. / We do not are hungry.', null,
        '« not » se place juste après « be » (am, is, are), sans « do ».'],
      g204: ['Il ___ fini son travail.', 'a / est / as', null, '« finir » se conjugue avec « avoir ».'],
      g228: ['Anna ___ gestern angekommen.', 'ist / hat / sind', 'Anna est arrivée hier.', '« ankommen » (changement de lieu) prend « sein ».'],
      g243: ['Ma sœur est ___ que moi. (grand)', 'plus grande / plus grand / la plus grande', null,
        "L'adjectif s'accorde : « plus grande » pour une fille."],
      g246: ["Ce film est ___ intéressant que l'autre, que j'ai préféré.", 'moins / plus / mieux', null, '« moins … que » exprime l\'infériorité.'],
      g248: ["La situation est ___ qu'avant. (mauvais)", 'pire / plus pire / la pire', null,
        '« mauvais » a un comparatif irrégulier : « pire », jamais « plus pire » ; « la pire » est un superlatif.'],
      g257: ['Este pastel es ___ que aquel. (bueno)', 'mejor / el mejor / más mejor', 'Ce gâteau est meilleur que celui-là.',
        'Comparatif irrégulier : bueno → mejor.'],
      g258: ['Hoy el tiempo está ___ que ayer. (malo)', 'peor / el peor / más peor', "Aujourd'hui le temps est pire qu'hier.",
        'Comparatif irrégulier : malo → peor.'],
      g261: ['Soy más alto ___ tú.', 'que / de / como', null, 'Après « más », on utilise « que ».'],
      g263: ['Tengo ___ libros que tú. (muchos)', 'más / tan / mejor', "J'ai plus de livres que toi.", 'Quantité : « más … que ».'],
      g264: ['Este coche es ___ del mundo. (rápido)', 'el más rápido / más rápido / el rápido más',
        'Cette voiture est la plus rapide du monde.', 'Superlatif : article + más + adjectif.'],
      g265: ['Mein Bruder ist ___ als ich. (groß)', 'größer / großer / mehr groß', 'Mon frère est plus grand que moi.',
        'On ajoute -er et un umlaut : groß → größer.'],
    });
  });
});
