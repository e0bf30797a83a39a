// Every question of the grammar bank must have exactly one right choice. A program cannot judge
// grammar, so the bank is held to rules that catch the ways a second right answer slipped in:
//
//  1. 2 to 4 choices, no two equal once case, punctuation and spacing are normalised, and the
//     answer among them.
//  2. The help never gives the answer away: in a past-tense or comparison question neither the
//     word to use given in parentheses at the end of the prompt nor the gloss equals the answer.
//     (The parentheses of a present-tense prompt hold the infinitive, which may be the answer,
//     and a noun's French gloss may be spelt like a foreign plural: "porte", Italian "porte".)
//  3. An explanation never offers a wrong choice as an accepted alternative ("ou « x »",
//     "aussi « x »").
//  4. No wrong choice is a form known to be grammatical for the question's pattern:
//     a. French passé composé gap: no imperfect of avoir or être (that makes a pluperfect,
//        "nous avions mangé", which is correct French);
//     b. English present-tense gap: no simple past of the verb ("We worked" is correct after
//        any subject);
//     c. negation of a verb followed by an infinitive: no wrong choice that negates the
//        infinitive instead ("Je veux ne pas partir", "I want not to leave", "Voglio non
//        partire", "Quiero no salir" are all correct sentences);
//     d. German gap after a sentence-initial "Sie" (she, they or the polite you): a gloss says
//        who is meant.
import { describe, expect, it } from 'vitest';
import { normalizeAnswer } from '@core/compare';
import { buildBank, type GrammarQuestion } from './bank';

const bank = buildBank();
const wrongChoices = (q: GrammarQuestion) => q.choices.filter((c) => c !== q.answer);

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

/** The faults the rules find in one question, as readable texts (none for a sound question). */
function faults(q: GrammarQuestion): string[] {
  const found: string[] = [];
  const normalised = q.choices.map(normalizeAnswer);
  if (q.choices.length < 2 || q.choices.length > 4) found.push('2 to 4 choices');
  if (new Set(normalised).size !== normalised.length) found.push('two choices alike');
  if (!q.choices.includes(q.answer)) found.push('answer not among the choices');

  if (q.topic === 'passe' || q.topic === 'comparatifs') {
    const hint = /\(([^()]+)\)$/.exec(q.prompt)?.[1];
    if (hint !== undefined && normalizeAnswer(hint) === normalizeAnswer(q.answer)) found.push('hint is the answer');
    if (q.gloss !== undefined && normalizeAnswer(q.gloss) === normalizeAnswer(q.answer)) found.push('gloss is the answer');
  }

  for (const wrong of wrongChoices(q)) {
    if (q.explanation.includes(`ou « ${wrong} »`) || q.explanation.includes(`aussi « ${wrong} »`)) {
      found.push(`explanation accepts "${wrong}"`);
    }
  }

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
  if (q.lang === 'de' && q.prompt.startsWith('Sie ___') && q.gloss === undefined) found.push('"Sie" without a gloss');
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
    ['g256', { prompt: 'Marco è ___ studente della classe. (il più bravo)' }, 'hint is the answer'],
    ['g1', { choices: ['le', 'Le ', 'les'] }, 'two choices alike'],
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
      g204: { prompt: "J'___ fini mon travail.", choices: ['ai', 'suis', 'a'], answer: 'ai' },
      g205: { prompt: 'Nous ___ allés au cinéma.', choices: ['sommes', 'avons', 'sont'], answer: 'sommes' },
      g206: { prompt: 'Tu ___ vu ce film ?', choices: ['as', 'es', 'a'], answer: 'as' },
      g207: { prompt: "Elle ___ tombée dans l'escalier.", choices: ['est', 'a', 'sont'], answer: 'est' },
      g208: { prompt: 'Vous ___ pris le train ?', choices: ['avez', 'êtes', 'avons'], answer: 'avez' },
      g248: { prompt: "La situation est ___ qu'avant. (mauvaise, en pire)", choices: ['pire', 'plus pire', 'la pire'], answer: 'pire' },
      g256: {
        prompt: 'Marco è ___ studente della classe. (bravo)', choices: ['il più bravo', 'più bravo', 'il migliore più'],
        answer: 'il più bravo', gloss: 'Marco est le meilleur élève de la classe.',
      },
    });
    expect(bank.find((q) => q.id === 'g248')!.explanation).toBe(
      '« mauvais » a un comparatif irrégulier : « pire », jamais « plus pire » ; « la pire » est un superlatif.',
    );
  });
});
