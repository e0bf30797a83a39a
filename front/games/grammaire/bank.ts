// The grammar question bank: six topics whose questions are built from the compact rows of
// content/grammar/rows.json, each topic with its own rule for the choices and the French
// explanation. Every question is checked while it is built; a bad row stops the build with
// the text of its fault. Ids run "g1", "g2"... in build order, whatever topics are offered.
import rows from '@content/grammar/rows.json';

export type GrammarTopicId = 'articles' | 'pluriel' | 'conjugaison' | 'negation' | 'passe' | 'comparatifs';

export interface GrammarTopic {
  id: GrammarTopicId;
  /** French name (the interface shows "gram.topic.<id>.name"). */
  name: string;
  icon: string;
  /** French description. */
  description: string;
}

export interface GrammarQuestion {
  id: string;
  topic: GrammarTopicId;
  /** The language practised. */
  lang: string;
  /** "___" marks the gap. */
  prompt: string;
  /** 2 to 4 distinct texts, in stored order (the game shuffles them). */
  choices: string[];
  answer: string;
  /** The rule, in French. */
  explanation: string;
  /** The French meaning of the prompt, when there is one. */
  gloss?: string;
}

/** A question before it gets its id. */
export type QuestionDraft = Omit<GrammarQuestion, 'id'>;

type ArticleRow = [noun: string, article: string, gloss?: string];
type PluralRow = [singular: string, plural: string, gloss?: string];
/** The gloss says who the pronoun is where it has two readings (German "Sie": she or they). */
type VerbRow = [pronoun: string, infinitive: string, form: string, choices: string[], gloss?: string];
type NegationRow = [affirmative: string, negative: string, wrong: string[]];
interface SentenceRow {
  prompt: string;
  answer: string;
  wrong: string[];
  gloss?: string;
  explanation: string;
}

/** The rows of every topic, per language. */
export interface GrammarRows {
  topics: GrammarTopic[];
  articles: Record<string, ArticleRow[]>;
  pluriel: Record<string, PluralRow[]>;
  conjugaison: Record<string, VerbRow[]>;
  negation: Record<string, NegationRow[]>;
  passe: Record<string, SentenceRow[]>;
  comparatifs: Record<string, SentenceRow[]>;
}

export const bankRows = rows as unknown as GrammarRows;
export const grammarTopics: readonly GrammarTopic[] = bankRows.topics;

/** The language order of each topic's build. */
export const buildOrder: ReadonlyArray<[GrammarTopicId, readonly string[]]> = [
  ['articles', ['fr', 'it', 'es', 'de', 'en']],
  ['pluriel', ['fr', 'it', 'es', 'de', 'en']],
  ['conjugaison', ['fr', 'en', 'it', 'es', 'de']],
  ['negation', ['fr', 'en', 'it', 'es', 'de']],
  ['passe', ['en', 'fr', 'it', 'es', 'de']],
  ['comparatifs', ['en', 'fr', 'it', 'es', 'de']],
];

/** The fixed article choices of each language. */
export const articleChoices: Readonly<Record<string, readonly string[]>> = {
  fr: ['le', 'la', 'les'],
  it: ['il', 'lo', 'la'],
  es: ['el', 'la'],
  de: ['der', 'die', 'das'],
  en: ['a', 'an'],
};

const germanGender: Readonly<Record<string, string>> = { der: 'masculin', die: 'féminin', das: 'neutre' };

function articleExplanation(lang: string, noun: string, article: string): string {
  const both = `« ${article} ${noun} »`;
  switch (lang) {
    case 'fr':
      return `${both} : nom ${article === 'la' ? 'féminin' : 'masculin'}, un seul.`;
    case 'it':
      if (article === 'lo') return '« lo » devant un mot masculin qui commence par s + consonne, z, gn, ps ou y.';
      return `${both} : nom ${article === 'la' ? 'féminin' : 'masculin'}.`;
    case 'es':
      return `${both} : nom ${article === 'la' ? 'féminin' : 'masculin'}.`;
    case 'de':
      return `${both} : nom ${germanGender[article]} — le genre allemand s'apprend avec chaque mot, il n'y a pas de règle fiable.`;
    default:
      return article === 'an'
        ? '« an » devant un SON de voyelle (« an hour » : le h est muet).'
        : '« a » devant un son de consonne (« a university » : ça commence par un son « you »).';
  }
}

/** The wrong plural offered with the right one: its last letter doubled (chats → chatss). */
export function pluralDistractor(plural: string): string {
  const letters = [...plural];
  return plural + (letters[letters.length - 1] ?? '');
}

function pluralExplanation(lang: string, singular: string, plural: string): string {
  const last = [...singular].pop() ?? '';
  switch (lang) {
    case 'fr':
      return "Pluriel régulier : on ajoute un « s » (silencieux à l'oral).";
    case 'it':
      if (last === 'o') return 'Les noms en « -o » font leur pluriel en « -i ».';
      if (last === 'e') return "Les noms en « -e » font leur pluriel en « -i », qu'ils soient masculins ou féminins.";
      return 'Les noms en « -a » font leur pluriel en « -e ».';
    case 'es':
      return 'aeiou'.includes(last) && last !== ''
        ? 'Un nom qui finit par une voyelle prend juste « -s ».'
        : 'Un nom qui finit par une consonne prend « -es ».';
    case 'de':
      return `Pluriel en « -e » (parfois avec un umlaut : ${singular} → ${plural}) — l'un des cinq types de pluriel allemand, à apprendre par cœur avec chaque mot.`;
    default:
      return /(x|s|sh|ch)$/.test(singular)
        ? 'Un mot qui finit par « -x », « -s », « -sh » ou « -ch » prend « -es ».'
        : 'Pluriel régulier : on ajoute simplement « -s ».';
  }
}

function verbExplanation(lang: string, pronoun: string, infinitive: string, form: string): string {
  if (lang === 'en') {
    return form.endsWith('s')
      ? 'À la 3e personne du singulier (he/she/it), on ajoute « -s » au verbe.'
      : 'Présent simple : le verbe ne change pas, sauf à la 3e personne du singulier.';
  }
  return `« ${infinitive} » au présent, ${pronoun.toLowerCase()} : « ${form} ».`;
}

function negationExplanation(lang: string, negative: string): string {
  switch (lang) {
    case 'fr':
      return 'La négation encadre le verbe : « ne » avant, « pas » après.';
    case 'en':
      // "be" takes "not" right after it, without "do".
      if (!/\bdo(?:es)? not\b/.test(negative)) return '« not » se place juste après « be » (am, is, are), sans « do ».';
      return negative.includes('does not')
        ? 'À la 3e personne du singulier, on utilise « does not » + verbe sans « -s ».'
        : 'On utilise « do not » (ou « does not » à la 3e personne du singulier) + le verbe.';
    case 'it':
      return "« non » se place juste avant le verbe, rien d'autre à ajouter.";
    case 'es':
      return "« no » se place juste avant le verbe, rien d'autre à ajouter.";
    default:
      return negative.includes('kein')
        ? 'Devant un nom (sans article défini), on utilise « kein/keine/keinen » plutôt que « nicht ».'
        : '« nicht » se place en général après le verbe conjugué.';
  }
}

/** The questions of one topic in one language, in row order, before ids and checks. */
export function draftQuestions(source: GrammarRows, topic: GrammarTopicId, lang: string): QuestionDraft[] {
  const withGloss = (draft: QuestionDraft, gloss: string | undefined): QuestionDraft =>
    gloss === undefined ? draft : { ...draft, gloss };
  switch (topic) {
    case 'articles':
      return (source.articles[lang] ?? []).map(([noun, article, gloss]) =>
        withGloss(
          {
            topic, lang, prompt: `___ ${noun}`, choices: [...(articleChoices[lang] ?? [])], answer: article,
            explanation: articleExplanation(lang, noun, article),
          },
          gloss,
        ),
      );
    case 'pluriel':
      return (source.pluriel[lang] ?? []).map(([singular, plural, gloss]) =>
        withGloss(
          {
            topic, lang, prompt: singular, choices: [plural, singular, pluralDistractor(plural)], answer: plural,
            explanation: pluralExplanation(lang, singular, plural),
          },
          gloss,
        ),
      );
    case 'conjugaison':
      return (source.conjugaison[lang] ?? []).map(([pronoun, infinitive, form, choices, gloss]) =>
        withGloss(
          {
            topic, lang, prompt: `${pronoun} ___ (${infinitive})`, choices: [...choices], answer: form,
            explanation: verbExplanation(lang, pronoun, infinitive, form),
          },
          gloss,
        ),
      );
    case 'negation':
      return (source.negation[lang] ?? []).map(([affirmative, negative, wrong]) => ({
        topic, lang, prompt: affirmative, choices: [negative, ...wrong], answer: negative,
        explanation: negationExplanation(lang, negative),
      }));
    case 'passe':
    case 'comparatifs':
      return (source[topic][lang] ?? []).map((row) =>
        withGloss(
          { topic, lang, prompt: row.prompt, choices: [row.answer, ...row.wrong], answer: row.answer, explanation: row.explanation },
          row.gloss,
        ),
      );
  }
}

/** Stops the build when a question's choices repeat or miss the answer. */
export function checkQuestion(draft: QuestionDraft): void {
  const { choices, answer, prompt } = draft;
  if (new Set(choices).size !== choices.length) {
    throw new Error(`choix en double : ${JSON.stringify(choices)} (${prompt})`);
  }
  if (!choices.includes(answer)) {
    throw new Error(`réponse absente des choix : ${answer} not in ${JSON.stringify(choices)} (${prompt})`);
  }
}

/** Builds and checks every question of the rows, numbered in build order. */
export function buildBank(source: GrammarRows = bankRows): GrammarQuestion[] {
  const bank: GrammarQuestion[] = [];
  for (const [topic, langs] of buildOrder) {
    for (const lang of langs) {
      for (const draft of draftQuestions(source, topic, lang)) {
        checkQuestion(draft);
        bank.push({ id: `g${bank.length + 1}`, ...draft });
      }
    }
  }
  return bank;
}

/** What decides which topics are offered (the release plan's availability set). */
export interface GrammarAdmission {
  grammarAvailable(id: string): boolean;
}

/** The topics offered, in topic order. */
export function admittedTopics(admission: GrammarAdmission): GrammarTopic[] {
  return grammarTopics.filter((topic) => admission.grammarAvailable(topic.id));
}

/** The questions of the offered topics, with the ids of the full build. */
export function admittedQuestions(bank: readonly GrammarQuestion[], admission: GrammarAdmission): GrammarQuestion[] {
  return bank.filter((question) => admission.grammarAvailable(question.topic));
}

let built: GrammarQuestion[] | null = null;

/** The full bank, built and checked on first use. */
export function grammarBank(): readonly GrammarQuestion[] {
  built ??= buildBank();
  return built;
}
