// The scoring of one game session, from `start` to `finish`: counts the answers, awards XP at
// once (10 per right answer, 10 more at the end from 80 % right answers), moves each answered
// word's review record in the language the session began with, plays the answer sounds and
// logs the finished session. It also keeps the items answered wrongly, for the summary.
import { getCurrentInstance, inject, provide, reactive, type InjectionKey } from 'vue';
import { useCatalogue } from '@core/catalogueStore';
import type { Entry } from '@core/content';
import type { FinishedGame } from '@core/progress';
import { useProgress } from '@core/progressStore';
import { useSettings } from '@core/settings';
import { addMiss, entriesById, missOfEntry, type MissedItem } from './missed';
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
  /** The items answered wrongly in this session, each once, in the order of the first miss. */
  readonly missed: readonly MissedItem[];
  /** Begins a session: counts to 0, playing, the current target language fixed. */
  start(): void;
  /**
   * One answer of the learner. `itemId` names the vocabulary entry whose review record moves;
   * none for items without a record (sentences, grammar questions). A game whose items have
   * no id passes `item` (the sentence entry, or the question as a miss) so that a wrong
   * answer can be listed; a word is found from its id.
   */
  answer(itemId: string | null | undefined, right: boolean, item?: Entry | MissedItem): void;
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
  /** The native language, fixed with the target at `start` for the texts of the misses. */
  native?: () => string;
  /** Finds a word by its id among the usable words (for the list of misses). */
  findWord?: (id: string) => Entry | undefined;
  /** Whether the game reads its items aloud (the summary then offers to hear the misses). */
  speaks?: boolean;
}

export function earnsBonus(correct: number, total: number): boolean {
  return total > 0 && correct / total >= BONUS_THRESHOLD;
}

export function createGameSession(game: string, deps: GameSessionDeps): GameSession {
  const nativeNow = () => deps.native?.() ?? '';
  const state = reactive({
    correct: 0,
    total: 0,
    finished: false,
    xpEarned: 0,
    language: deps.target(),
    native: nativeNow(),
    missed: [] as MissedItem[],
  });

  function missOf(itemId: string | null | undefined, item: Entry | MissedItem | undefined): MissedItem | null {
    if (item && 'kind' in item) return item;
    const entry = item ?? (itemId ? deps.findWord?.(itemId) : undefined);
    if (!entry) return null;
    return missOfEntry(entry, itemId ? 'word' : 'sentence', state.language, state.native, deps.speaks ?? true);
  }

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
    get missed() {
      return state.missed;
    },
    start() {
      state.language = deps.target();
      state.native = nativeNow();
      state.missed = [];
      state.correct = 0;
      state.total = 0;
      state.xpEarned = 0;
      state.finished = false;
    },
    answer(itemId, right, item) {
      state.total += 1;
      if (!right) {
        const miss = missOf(itemId, item);
        if (miss) addMiss(state.missed, miss);
      }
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
      // A session without a single answer (every speaking item skipped) is no session played.
      if (state.total === 0) return;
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

/** Games that never read their items aloud. */
const SILENT_GAMES = new Set(['grammaire']);

const sessionKey: InjectionKey<GameSession> = Symbol('gameSession');

/**
 * A session of a game page, on the shared progress, settings and sounds. It is handed to the
 * page's components (the summary lists its misses from it).
 */
export function useGameSession(game: string): GameSession {
  const settings = useSettings();
  const catalogue = useCatalogue();
  const session = createGameSession(game, {
    target: () => settings.target,
    native: () => settings.native,
    progress: useProgress(),
    sounds: useSoundEffects(),
    findWord: (id) => entriesById([id], (theme) => catalogue.wordsIn(theme))[0],
    speaks: !SILENT_GAMES.has(game),
  });
  if (getCurrentInstance()) provide(sessionKey, session);
  return session;
}

/** The session of the game page around a component, if any. */
export function useEnclosingSession(): GameSession | null {
  return getCurrentInstance() ? inject(sessionKey, null) : null;
}
