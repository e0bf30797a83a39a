// The shared progress state, stored under "kalemba.progress" and written back at every change.
// Time comes from the shared clock, so the day's figures follow it and tests can set the day.
import { fixedClock, useClock, type Clock } from './clock';
import * as rules from './progress';
import type { DayXp, FinishedGame, ProgressState, ReviewRecord } from './progress';
import { sharedStore, storageKeys, storedRef } from './storage';

export interface Progress {
  /** The whole state (read and write). */
  state: ProgressState;
  readonly todayXp: number;
  readonly level: number;
  readonly levelProgress: number;
  /** The displayed streak: 0 once a full day has passed without XP. */
  readonly streak: number;
  addXp(n: number): void;
  recordAnswer(language: string, entryId: string, right: boolean): void;
  wordProgress(language: string, entryId: string): ReviewRecord;
  masteredIn(language: string, entryIds: readonly string[]): number;
  seenIn(language: string, entryIds: readonly string[]): number;
  finishSession(game: FinishedGame): void;
  last7Days(): DayXp[];
  /** Replaces the state by the default. */
  reset(): void;
}

/**
 * The figures (today's XP, the streak, the last seven days) read the clock's current time and
 * follow its ticks; the writers stamp records with the time of the answer. A plain function
 * is read as it is at every use.
 */
export function createProgress(time: Clock | (() => number) = Date.now): Progress {
  const clock = typeof time === 'function' ? fixedClock(time) : time;
  const stored = storedRef(storageKeys.progress, rules.defaultProgress, { merged: true });
  return {
    get state() {
      return stored.value;
    },
    set state(value) {
      stored.value = value;
    },
    get todayXp() {
      return rules.todayXp(stored.value, clock.now());
    },
    get level() {
      return rules.level(stored.value.xp);
    },
    get levelProgress() {
      return rules.levelProgress(stored.value.xp);
    },
    get streak() {
      return rules.displayedStreak(stored.value, clock.now());
    },
    addXp: (n) => rules.addXp(stored.value, n, clock.tick()),
    recordAnswer: (language, entryId, right) => rules.recordAnswer(stored.value, language, entryId, right, clock.tick()),
    wordProgress: (language, entryId) => rules.wordProgress(stored.value, language, entryId),
    masteredIn: (language, entryIds) => rules.masteredIn(stored.value, language, entryIds),
    seenIn: (language, entryIds) => rules.seenIn(stored.value, language, entryIds),
    finishSession: (game) => rules.finishSession(stored.value, game, clock.tick()),
    last7Days: () => rules.last7Days(stored.value, clock.now()),
    reset() {
      stored.value = rules.defaultProgress();
    },
  };
}

/** The progress of the application, created on first use. */
export function useProgress(): Progress {
  return sharedStore('progress', () => createProgress(useClock()));
}
