// The rules of the dictation: up to six sentences of a theme, each read aloud when it comes up;
// the learner writes it, the answer is graded with accents tolerated, and a wrong answer is
// marked word by word against the expected sentence.
import { reactive } from 'vue';
import { alignWords, gradeWord, type MarkedWord, type WordVerdict } from '@core/compare';
import type { Entry } from '@core/content';
import { defaultRandom, sample, type RandomSource } from '@core/random';

/** Sentences per session, at most. */
export const SENTENCES = 6;

export interface DictationState {
  sentences: Entry[];
  position: number;
  typed: string;
  verdict: WordVerdict | null;
  hintShown: boolean;
}

export interface DictationDeps {
  session: {
    start(): void;
    answer(itemId: null, right: boolean, item?: Entry): void;
    finish(): void;
  };
  /** Reads a text aloud in the target language. */
  speak(text: string, slow: boolean): void;
  /** The current pair, read when a sentence is needed. */
  target(): string;
  native(): string;
  random?: RandomSource;
}

export interface Dictation {
  readonly state: DictationState;
  readonly current: Entry | undefined;
  /** The current sentence in the target language. */
  readonly expected: string;
  /** The current sentence in the native language (the hint). */
  readonly translation: string;
  readonly canCheck: boolean;
  /** Position divided by the number of sentences. */
  readonly progress: number;
  deal(sentences: readonly Entry[]): void;
  check(): void;
  next(): void;
  listen(slow?: boolean): void;
  toggleHint(): void;
}

/** The learner's words, each marked whether it is part of the solution in the same order. */
export function markedAnswer(answer: string, expected: string, language: string): MarkedWord[] {
  return alignWords(answer, expected, language).answer;
}

export function createDictation(deps: DictationDeps): Dictation {
  const state = reactive<DictationState>({ sentences: [], position: 0, typed: '', verdict: null, hintShown: false });
  const current = () => state.sentences[state.position] as Entry | undefined;
  const text = (lang: string) => (current()?.[lang as keyof Entry] as string | undefined) ?? '';
  const expected = () => text(deps.target());

  function prepare() {
    state.typed = '';
    state.verdict = null;
    state.hintShown = false;
    if (current()) deps.speak(expected(), false);
  }

  const dictation: Dictation = {
    state,
    get current() {
      return current();
    },
    get expected() {
      return expected();
    },
    get translation() {
      return text(deps.native());
    },
    get canCheck() {
      return current() !== undefined && state.verdict === null && state.typed.trim() !== '';
    },
    get progress() {
      return state.sentences.length > 0 ? state.position / state.sentences.length : 0;
    },
    deal(sentences) {
      state.sentences = sample(sentences, SENTENCES, deps.random ?? defaultRandom);
      state.position = 0;
      deps.session.start();
      prepare();
    },
    check() {
      if (!dictation.canCheck) return;
      const verdict = gradeWord(state.typed, expected(), deps.target());
      state.verdict = verdict;
      deps.session.answer(null, verdict !== 'wrong', current());
    },
    next() {
      if (state.verdict === null) return;
      if (state.position + 1 >= state.sentences.length) {
        deps.session.finish();
        return;
      }
      state.position += 1;
      prepare();
    },
    listen(slow = false) {
      if (current()) deps.speak(expected(), slow);
    },
    toggleHint() {
      state.hintShown = !state.hintShown;
    },
  };
  return dictation;
}
