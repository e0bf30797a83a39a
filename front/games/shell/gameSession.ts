// The scoring of one game session, from `start` to `finish`: counts the answers, awards XP at
// once (10 per right answer, 10 more at the end from 80 % right answers), moves each answered
// word's review record in the language the session began with, plays the answer sounds and
// logs the finished session.
import { reactive } from 'vue';
import type { FinishedGame } from '@core/progress';
import { useProgress } from '@core/progressStore';
import { useSettings } from '@core/settings';
import { useSoundEffects, type SoundEffects } from './soundEffects';

export const XP_PER_RIGHT_ANSWER = 10;
export const COMPLETION_BONUS = 10;
/** Share of right answers from which the completion bonus is given. */
export const BONUS_THRESHOLD = 0.8;

export interface GameSession {
  /** The game id ("cartes", "liens", ...), logged with the session. */
  readonly game: string;
  readonly correct: number;
  readonly total: number;
  readonly finished: boolean;
  /** XP of this session: the right answers plus the bonus. */
  readonly xpEarned: number;
  /** The target language when `start` ran; the records and the log use it. */
  readonly language: string;
  /** Begins a session: counts to 0, playing, the current target language fixed. */
  start(): void;
  /**
   * One answer of the learner. `itemId` names the vocabulary entry whose review record moves;
   * none for items without a record (sentences, grammar questions).
   */
  answer(itemId: string | null | undefined, right: boolean): void;
  /** Ends the session once (bonus, sound, log); later calls do nothing. */
  finish(): void;
}

export interface GameSessionDeps {
  target: () => string;
  progress: {
    addXp(n: number): void;
    recordAnswer(language: string, entryId: string, right: boolean): void;
    finishSession(game: FinishedGame): void;
  };
  sounds: SoundEffects;
}

export function earnsBonus(correct: number, total: number): boolean {
  return total > 0 && correct / total >= BONUS_THRESHOLD;
}

export function createGameSession(game: string, deps: GameSessionDeps): GameSession {
  const state = reactive({ correct: 0, total: 0, finished: false, xpEarned: 0, language: deps.target() });

  return {
    game,
    get correct() {
      return state.correct;
    },
    get total() {
      return state.total;
    },
    get finished() {
      return state.finished;
    },
    get xpEarned() {
      return state.xpEarned;
    },
    get language() {
      return state.language;
    },
    start() {
      state.language = deps.target();
      state.correct = 0;
      state.total = 0;
      state.xpEarned = 0;
      state.finished = false;
    },
    answer(itemId, right) {
      state.total += 1;
      if (right) {
        state.correct += 1;
        state.xpEarned += XP_PER_RIGHT_ANSWER;
        deps.progress.addXp(XP_PER_RIGHT_ANSWER);
      }
      if (itemId) deps.progress.recordAnswer(state.language, itemId, right);
      deps.sounds.play(right ? 'correct' : 'wrong');
    },
    finish() {
      if (state.finished) return;
      if (earnsBonus(state.correct, state.total)) {
        state.xpEarned += COMPLETION_BONUS;
        deps.progress.addXp(COMPLETION_BONUS);
      }
      state.finished = true;
      deps.sounds.play('win');
      deps.progress.finishSession({
        game,
        lang: state.language,
        score: state.correct,
        total: state.total,
        xp: state.xpEarned,
      });
    },
  };
}

/** A session of a game page, on the shared progress, settings and sounds. */
export function useGameSession(game: string): GameSession {
  const settings = useSettings();
  return createGameSession(game, {
    target: () => settings.target,
    progress: useProgress(),
    sounds: useSoundEffects(),
  });
}
