// The course of one placement test on the page: the introduction, the questions one by one
// (each answered once, by click or by the digits 1 to 4, Enter going on), then the result.
import { computed, ref, shallowRef, type ComputedRef, type Ref } from 'vue';
import type { Entry } from '@core/content';
import { emptyAnswers, placementResult, type PlacementAnswers, type PlacementQuestion, type PlacementResult } from '@core/placement';

export type PlacementPhase = 'intro' | 'questions' | 'result';
export type ChoiceState = 'idle' | 'right' | 'wrong' | 'faded';

export interface PlacementSession {
  phase: Ref<PlacementPhase>;
  questions: Ref<PlacementQuestion[]>;
  index: Ref<number>;
  /** The position of the chosen choice, none until the question is answered. */
  chosen: Ref<number | null>;
  answers: Ref<PlacementAnswers>;
  current: ComputedRef<PlacementQuestion | undefined>;
  isLast: ComputedRef<boolean>;
  /** The share of the test done: the current question's index over the number of questions. */
  progress: ComputedRef<number>;
  result: ComputedRef<PlacementResult>;
  /** New questions, no answers, the first question (the result at once if there is none). */
  begin(): void;
  choose(position: number): void;
  next(): void;
  choiceState(position: number): ChoiceState;
  /** Handles a key press; true when it did something. */
  press(key: string): boolean;
}

export function createPlacementSession(build: () => PlacementQuestion[]): PlacementSession {
  const phase = ref<PlacementPhase>('intro');
  const questions = shallowRef<PlacementQuestion[]>([]);
  const index = ref(0);
  const chosen = ref<number | null>(null);
  const answers = ref<PlacementAnswers>(emptyAnswers());

  const current = computed(() => (phase.value === 'questions' ? questions.value[index.value] : undefined));
  const isLast = computed(() => index.value + 1 >= questions.value.length);
  const progress = computed(() => (questions.value.length > 0 ? index.value / questions.value.length : 0));
  const result = computed(() => placementResult(answers.value));

  function begin() {
    questions.value = build();
    answers.value = emptyAnswers();
    index.value = 0;
    chosen.value = null;
    phase.value = questions.value.length > 0 ? 'questions' : 'result';
  }

  function choose(position: number) {
    const question = current.value;
    const choice: Entry | undefined = question?.choices[position];
    if (!question || !choice || chosen.value !== null) return;
    chosen.value = position;
    answers.value[question.level].push(choice === question.word);
  }

  function next() {
    if (phase.value !== 'questions' || chosen.value === null) return;
    if (isLast.value) {
      phase.value = 'result';
      return;
    }
    index.value += 1;
    chosen.value = null;
  }

  function choiceState(position: number): ChoiceState {
    const question = current.value;
    if (!question || chosen.value === null) return 'idle';
    if (question.choices[position] === question.word) return 'right';
    return position === chosen.value ? 'wrong' : 'faded';
  }

  function press(key: string): boolean {
    const question = current.value;
    if (!question) return false;
    if (key === 'Enter') {
      if (chosen.value === null) return false;
      next();
      return true;
    }
    if (/^[1-4]$/.test(key)) {
      const position = Number(key) - 1;
      if (chosen.value !== null || position >= question.choices.length) return false;
      choose(position);
      return true;
    }
    return false;
  }

  return { phase, questions, index, chosen, answers, current, isLast, progress, result, begin, choose, next, choiceState, press };
}
