import { describe, expect, it } from 'vitest';
import { Availability } from '@core/release';
import {
  admittedQuestions,
  admittedTopics,
  bankRows,
  buildBank,
  checkQuestion,
  type GrammarRows,
  type QuestionDraft,
} from './bank';

const bank = buildBank();
const byId = (id: string) => bank.find((q) => q.id === id)!;
const find = (topic: string, lang: string, prompt: string) =>
  bank.find((q) => q.topic === topic && q.lang === lang && q.prompt === prompt)!;

describe('the grammar bank', () => {
  it('holds 272 questions, numbered g1..g272 in topic and language build order', () => {
    expect(bank).toHaveLength(272);
    expect(bank.map((q) => q.id)).toEqual(Array.from({ length: 272 }, (_, i) => `g${i + 1}`));

    // The runs of (topic, language) in build order, with their lengths.
    const runs: string[] = [];
    for (const q of bank) {
      const key = `${q.topic}:${q.lang}`;
      if (runs.at(-1)?.startsWith(`${key}=`)) runs[runs.length - 1] = `${key}=${Number(runs.at(-1)!.split('=')[1]) + 1}`;
      else runs.push(`${key}=1`);
    }
    expect(runs).toEqual([
      'articles:fr=10', 'articles:it=10', 'articles:es=10', 'articles:de=10', 'articles:en=12',
      'pluriel:fr=10', 'pluriel:it=10', 'pluriel:es=10', 'pluriel:de=10', 'pluriel:en=10',
      'conjugaison:fr=10', 'conjugaison:en=10', 'conjugaison:it=10', 'conjugaison:es=10', 'conjugaison:de=10',
      'negation:fr=8', 'negation:en=8', 'negation:it=8', 'negation:es=8', 'negation:de=8',
      'passe:en=8', 'passe:fr=8', 'passe:it=8', 'passe:es=8', 'passe:de=8',
      'comparatifs:en=8', 'comparatifs:fr=8', 'comparatifs:it=8', 'comparatifs:es=8', 'comparatifs:de=8',
    ]);
  });

  it('gives every question 2 to 4 distinct choices with the answer among them, and 146 glosses', () => {
    for (const q of bank) {
      expect(q.choices.length, q.prompt).toBeGreaterThanOrEqual(2);
      expect(q.choices.length, q.prompt).toBeLessThanOrEqual(4);
      expect(new Set(q.choices).size, q.prompt).toBe(q.choices.length);
      expect(q.choices, q.prompt).toContain(q.answer);
      expect(q.explanation, q.prompt).not.toBe('');
    }
    expect(bank.filter((q) => q.gloss !== undefined)).toHaveLength(146);
    expect(bank.filter((q) => q.lang === 'fr' && q.gloss !== undefined)).toHaveLength(0);
  });

  it('builds each topic by its own rule', () => {
    expect(byId('g1')).toEqual({
      id: 'g1', topic: 'articles', lang: 'fr', prompt: '___ chat', choices: ['le', 'la', 'les'], answer: 'le',
      explanation: '« le chat » : nom masculin, un seul.',
    });
    expect(byId('g2').explanation).toBe('« la table » : nom féminin, un seul.');
    // French articles offer "les" but never ask for it.
    const french = bank.filter((q) => q.topic === 'articles' && q.lang === 'fr');
    expect(french.every((q) => q.choices.includes('les') && q.answer !== 'les')).toBe(true);

    expect(find('articles', 'it', '___ specchio')).toMatchObject({
      choices: ['il', 'lo', 'la'], answer: 'lo', gloss: 'miroir',
      explanation: '« lo » devant un mot masculin qui commence par s + consonne, z, gn, ps ou y.',
    });
    expect(find('articles', 'it', '___ casa').explanation).toBe('« la casa » : nom féminin.');
    expect(find('articles', 'es', '___ sol')).toMatchObject({ choices: ['el', 'la'], explanation: '« el sol » : nom masculin.' });
    expect(find('articles', 'de', '___ Haus')).toMatchObject({
      choices: ['der', 'die', 'das'], answer: 'das', gloss: 'maison',
      explanation: "« das Haus » : nom neutre — le genre allemand s'apprend avec chaque mot, il n'y a pas de règle fiable.",
    });
    expect(find('articles', 'en', '___ university')).toMatchObject({
      choices: ['a', 'an'], answer: 'a',
      explanation: '« a » devant un son de consonne (« a university » : ça commence par un son « you »).',
    });

    // The plural distractor doubles the plural's last letter.
    expect(find('pluriel', 'fr', 'chat').choices).toEqual(['chats', 'chat', 'chatss']);
    expect(find('pluriel', 'it', 'gatto').choices).toEqual(['gatti', 'gatto', 'gattii']);
    expect(find('pluriel', 'de', 'Baum').choices).toEqual(['Bäume', 'Baum', 'Bäumee']);
    expect(find('pluriel', 'de', 'Baum').explanation).toBe(
      "Pluriel en « -e » (parfois avec un umlaut : Baum → Bäume) — l'un des cinq types de pluriel allemand, à apprendre par cœur avec chaque mot.",
    );
    const plural = (lang: string, singular: string) => find('pluriel', lang, singular).explanation;
    expect(plural('it', 'casa')).toBe('Les noms en « -a » font leur pluriel en « -e ».');
    expect(plural('it', 'fiore')).toBe("Les noms en « -e » font leur pluriel en « -i », qu'ils soient masculins ou féminins.");
    expect(plural('it', 'libro')).toBe('Les noms en « -o » font leur pluriel en « -i ».');
    expect(plural('es', 'calle')).toBe('Un nom qui finit par une voyelle prend juste « -s ».');
    expect(plural('es', 'ciudad')).toBe('Un nom qui finit par une consonne prend « -es ».');
    expect(plural('en', 'watch')).toBe('Un mot qui finit par « -x », « -s », « -sh » ou « -ch » prend « -es ».');
    expect(plural('en', 'bus')).toBe('Un mot qui finit par « -x », « -s », « -sh » ou « -ch » prend « -es ».');
    expect(plural('en', 'house')).toBe('Pluriel régulier : on ajoute simplement « -s ».');

    expect(find('conjugaison', 'fr', 'Nous ___ (finir)')).toMatchObject({
      answer: 'finissons', choices: ['finis', 'finissons', 'finissez', 'finissent'],
      explanation: '« finir » au présent, nous : « finissons ».',
    });
    expect(find('conjugaison', 'es', 'Él ___ (hablar)').explanation).toBe('« hablar » au présent, él : « habla ».');
    // English: only the form's final "s" decides.
    expect(find('conjugaison', 'en', 'She ___ (to work)').explanation).toBe(
      'À la 3e personne du singulier (he/she/it), on ajoute « -s » au verbe.',
    );
    expect(find('conjugaison', 'en', 'We ___ (to watch)').explanation).toBe(
      'Présent simple : le verbe ne change pas, sauf à la 3e personne du singulier.',
    );

    expect(find('negation', 'de', 'Sie mag Kaffee.')).toMatchObject({
      choices: ['Sie mag keinen Kaffee.', 'Sie mag nicht Kaffee.', 'Sie nicht mag Kaffee.'],
      explanation: 'Devant un nom (sans article défini), on utilise « kein/keine/keinen » plutôt que « nicht ».',
    });
    expect(find('negation', 'de', 'Du verstehst.').explanation).toBe('« nicht » se place en général après le verbe conjugué.');
    expect(find('negation', 'en', 'He lives here.').explanation).toBe(
      'À la 3e personne du singulier, on utilise « does not » + verbe sans « -s ».',
    );
    expect(find('negation', 'en', 'They work.').explanation).toBe(
      'On utilise « do not » (ou « does not » à la 3e personne du singulier) + le verbe.',
    );
    // "be" takes no "do".
    expect(find('negation', 'en', 'We are hungry.').explanation).toBe(
      '« not » se place juste après « be » (am, is, are), sans « do ».',
    );

    expect(byId('g193')).toEqual({
      id: 'g193', topic: 'passe', lang: 'en', prompt: 'Yesterday I ___ to the market. (go)',
      choices: ['went', 'goed', 'gone'], answer: 'went', gloss: 'Hier, je suis allé au marché.',
      explanation: '« go » est irrégulier : go → went.',
    });
    expect(byId('g272')).toMatchObject({
      topic: 'comparatifs', lang: 'de', prompt: 'Ich trinke ___ Tee als Kaffee. (gern)', answer: 'lieber',
      choices: ['lieber', 'gerner', 'mehr gern'],
    });
  });
});

describe('the checks of the build', () => {
  const draft = (choices: string[], answer: string): QuestionDraft => ({
    topic: 'passe', lang: 'en', prompt: 'We ___ at eight. (eat)', choices, answer, explanation: 'x',
  });

  it.each([
    [['ate', 'eated', 'ate'], 'ate', 'choix en double : ["ate","eated","ate"] (We ___ at eight. (eat))'],
    [['ate', 'eated', 'eaten'], 'eat', 'réponse absente des choix : eat not in ["ate","eated","eaten"] (We ___ at eight. (eat))'],
    // Both faults: the repeated choice is reported first.
    [['eated', 'eated'], 'ate', 'choix en double : ["eated","eated"] (We ___ at eight. (eat))'],
  ])('rejects %j answered %j', (choices, answer, message) => {
    expect(() => checkQuestion(draft(choices, answer))).toThrow(new Error(message));
  });

  const broken = (change: (rows: GrammarRows) => void): GrammarRows => {
    const rows = structuredClone(bankRows);
    change(rows);
    return rows;
  };

  it.each<[string, GrammarRows, string]>([
    [
      'a plural whose singular is the plural',
      broken((rows) => (rows.pluriel.en[0] = ['sheep', 'sheep', 'mouton'])),
      'choix en double : ["sheep","sheep","sheepp"] (sheep)',
    ],
    [
      'an article outside the fixed set',
      broken((rows) => (rows.articles.es[0] = ['gatos', 'los', 'chats'])),
      'réponse absente des choix : los not in ["el","la"] (___ gatos)',
    ],
    [
      'a verb form missing from its choices',
      broken((rows) => (rows.conjugaison.de[0] = ['Ich', 'spielen', 'spiele', ['spielst', 'spielt', 'spielen']])),
      'réponse absente des choix : spiele not in ["spielst","spielt","spielen"] (Ich ___ (spielen))',
    ],
    [
      'a wrong negation equal to the answer',
      broken((rows) => (rows.negation.it[0] = ['Parlo.', 'Non parlo.', ['Non parlo.', 'Parlo non.']])),
      'choix en double : ["Non parlo.","Non parlo.","Parlo non."] (Parlo.)',
    ],
    [
      'a stored sentence variant repeating the answer',
      broken((rows) => (rows.comparatifs.de[7] = { ...rows.comparatifs.de[7], wrong: ['gerner', 'lieber'] })),
      'choix en double : ["lieber","gerner","lieber"] (Ich trinke ___ Tee als Kaffee. (gern))',
    ],
  ])('stops the build on %s', (_, rows, message) => {
    expect(() => buildBank(rows)).toThrow(new Error(message));
  });
});

describe('the offered topics', () => {
  it.each([
    ['1.0.0', [], 0],
    ['1.3.0', ['articles', 'pluriel'], 102],
    ['1.7.0', ['articles', 'pluriel'], 102],
    ['1.8.0', ['articles', 'pluriel', 'conjugaison', 'negation', 'passe', 'comparatifs'], 272],
  ])('version %s offers %j (%i questions)', (version, topics, count) => {
    const availability = new Availability(version);
    expect(admittedTopics(availability).map((t) => t.id)).toEqual(topics);
    const offered = admittedQuestions(bank, availability);
    expect(offered).toHaveLength(count);
    // The ids stay those of the full build.
    for (const q of offered) expect(byId(q.id)).toBe(q);
  });

  it('keeps the ids of the full build when only some topics are offered', () => {
    const offered = admittedQuestions(bank, new Availability('1.3.0'));
    expect(offered[0].id).toBe('g1');
    expect(offered.at(-1)!.id).toBe('g102');
    expect(new Set(offered.map((q) => q.topic))).toEqual(new Set(['articles', 'pluriel']));
  });
});
