// Deciding whether two texts are "the same": normalisation, accent folding, comparison keys,
// and the grading of typed or spoken answers word by word. Pure functions; the language passed
// in is that of the texts (it matters only for German).

export { sample, shuffle, type RandomSource } from './random';

export type WordVerdict = 'exact' | 'accents' | 'wrong';
export type SentenceVerdict = 'exact' | 'close' | 'wrong';

export interface MarkedWord {
  /** The token as written. */
  word: string;
  ok: boolean;
}

export interface Alignment {
  answer: MarkedWord[];
  expected: MarkedWord[];
}

export interface SentenceGrade {
  verdict: SentenceVerdict;
  /** Share of the expected words found, 0 to 1. */
  ratio: number;
  expected: MarkedWord[];
}

// ¿ ¡ ? ! . , ; : « » ( ) … and the straight double quote; hyphens, apostrophes and dashes
// are parts of words.
const punctuation = /[¿¡?!.,;:«»()…"]/g;
const typographicApostrophes = /[’‘`]/g;
const combiningMarks = /[\u0300-\u036f]/g;

const leadingArticles = [
  'le ', 'la ', "l'", 'les ', 'un ', 'une ', 'il ', 'lo ', 'i ', 'gli ', 'el ', 'los ', 'las ',
  'the ', 'to ', 'der ', 'die ', 'das ', 'ein ', 'eine ',
];

/** NFC, lower case, plain apostrophes, punctuation as spaces, single spaces, trimmed. */
export function normalizeAnswer(text: string): string {
  return text
    .normalize('NFC')
    .toLowerCase()
    .replace(typographicApostrophes, "'")
    .replace(punctuation, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

/** Removes diacritics; in German the umlauts and ß first become their two-letter forms. */
export function foldAccents(text: string, language?: string): string {
  let folded = text;
  if (language === 'de') {
    folded = folded.replace(/ä/g, 'ae').replace(/ö/g, 'oe').replace(/ü/g, 'ue').replace(/ß/g, 'ss');
  }
  return folded.normalize('NFD').replace(combiningMarks, '');
}

function withoutLeadingArticle(text: string): string {
  const article = leadingArticles.find((a) => text.startsWith(a));
  return article ? text.slice(article.length) : text;
}

/** The key two texts are compared on: normalised, one leading article dropped, accents folded. */
export function compareKey(text: string): string {
  return foldAccents(withoutLeadingArticle(normalizeAnswer(text)));
}

export function sameWord(a: string, b: string): boolean {
  return compareKey(a) === compareKey(b);
}

/**
 * Grades a typed answer. Articles are kept, so every word of the expected text must be typed;
 * an empty answer is never "accents".
 */
export function gradeWord(answer: string, expected: string, language: string): WordVerdict {
  const a = normalizeAnswer(answer);
  const e = normalizeAnswer(expected);
  if (a === e) return 'exact';
  if (a !== '' && foldAccents(a, language) === foldAccents(e, language)) return 'accents';
  return 'wrong';
}

/** The words of a text as written (case and accents kept), without punctuation. */
export function tokenize(text: string): string[] {
  return text
    .replace(typographicApostrophes, "'")
    .split(/\s+/)
    .map((piece) => piece.replace(punctuation, ''))
    .filter((piece) => piece !== '');
}

/**
 * Marks the words the two texts share, in order, along a longest common subsequence of
 * tokens; tokens match ignoring case and accents (and German umlaut spellings).
 */
export function alignWords(answer: string, expected: string, language: string): Alignment {
  const a = tokenize(answer);
  const e = tokenize(expected);
  const ka = a.map((w) => foldAccents(normalizeAnswer(w), language));
  const ke = e.map((w) => foldAccents(normalizeAnswer(w), language));
  // L[i][j]: length of the longest common subsequence of a[i..] and e[j..].
  const L = Array.from({ length: a.length + 1 }, () => new Array<number>(e.length + 1).fill(0));
  for (let i = a.length - 1; i >= 0; i--) {
    for (let j = e.length - 1; j >= 0; j--) {
      L[i][j] = ka[i] === ke[j] ? L[i + 1][j + 1] + 1 : Math.max(L[i + 1][j], L[i][j + 1]);
    }
  }
  const answerMarks = a.map((word) => ({ word, ok: false }));
  const expectedMarks = e.map((word) => ({ word, ok: false }));
  let i = 0;
  let j = 0;
  while (i < a.length && j < e.length) {
    if (ka[i] === ke[j]) {
      answerMarks[i].ok = true;
      expectedMarks[j].ok = true;
      i++;
      j++;
    } else if (L[i + 1][j] >= L[i][j + 1]) {
      i++;
    } else {
      j++;
    }
  }
  return { answer: answerMarks, expected: expectedMarks };
}

/** Grades a sentence: "exact" when every word matches both ways, "close" from 80 % of the expected words. */
export function gradeSentence(answer: string, expected: string, language: string): SentenceGrade {
  const aligned = alignWords(answer, expected, language);
  const found = aligned.expected.filter((w) => w.ok).length;
  const ratio = aligned.expected.length === 0 ? 0 : found / aligned.expected.length;
  let verdict: SentenceVerdict = 'wrong';
  if (ratio === 1 && aligned.answer.every((w) => w.ok)) verdict = 'exact';
  else if (ratio >= 0.8) verdict = 'close';
  return { verdict, ratio, expected: aligned.expected };
}

/** Drops parenthesised notes ("cream (colour)" → "cream") with the space before them. */
export function stripNotes(text: string): string {
  return text
    .replace(/\s*\([^)]*\)/g, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
}
