// The one clock behind every figure that depends on the time (due words, the streak, the day's
// XP and goal, the week chart, the greeting). It moves at every minute and at local midnight,
// and whenever the window comes back into view, so a program left open overnight shows today.
import { onScopeDispose, shallowRef } from 'vue';
import { sharedStore } from './storage';

export interface Clock {
  /**
   * The time of the last tick, in milliseconds since the epoch. A computed value that reads it
   * is computed again at the next tick.
   */
  now(): number;
  /**
   * Brings the clock to the current time at once and returns it: what a writer stamps on a
   * record, so the figures that follow see the record as of the same instant.
   */
  tick(): number;
  /** Stops the ticks (the clock keeps its last time). */
  stop(): void;
}

export interface ClockSources {
  /** The real time; tests give their own. */
  read?: () => number;
  setTimer?: (action: () => void, ms: number) => unknown;
  clearTimer?: (id: unknown) => void;
  /** Whether to tick again when the window is shown or focused (a machine that wakes from sleep). */
  followWindow?: boolean;
}

const MINUTE_MS = 60_000;

/** Milliseconds from `time` to the next tick: the next whole minute, or local midnight if sooner. */
export function untilNextTick(time: number): number {
  const d = new Date(time);
  const midnight = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
  const minute = time - (((time % MINUTE_MS) + MINUTE_MS) % MINUTE_MS) + MINUTE_MS;
  return Math.max(1, Math.min(minute, midnight) - time);
}

export function createClock(sources: ClockSources = {}): Clock {
  const read = sources.read ?? Date.now;
  const setTimer = sources.setTimer ?? ((action: () => void, ms: number) => setTimeout(action, ms));
  const clearTimer = sources.clearTimer ?? ((id: unknown) => clearTimeout(id as ReturnType<typeof setTimeout>));
  const current = shallowRef(read());
  let timer: unknown = null;
  let stopped = false;

  function schedule() {
    if (timer !== null) clearTimer(timer);
    timer = stopped ? null : setTimer(tick, untilNextTick(current.value));
  }

  function tick(): number {
    current.value = read();
    schedule();
    return current.value;
  }

  const onShown = () => {
    if (typeof document === 'undefined' || document.visibilityState !== 'hidden') tick();
  };
  if (sources.followWindow && typeof window !== 'undefined') {
    window.addEventListener('focus', onShown);
    document.addEventListener('visibilitychange', onShown);
  }
  schedule();

  return {
    now: () => current.value,
    tick,
    stop() {
      stopped = true;
      if (timer !== null) clearTimer(timer);
      timer = null;
      if (sources.followWindow && typeof window !== 'undefined') {
        window.removeEventListener('focus', onShown);
        document.removeEventListener('visibilitychange', onShown);
      }
    },
  };
}

/** A clock that reads `read` every time (reactive only if `read` is); for tests and tools. */
export function fixedClock(read: () => number): Clock {
  return { now: read, tick: read, stop: () => {} };
}

/** The clock of the application, started on first use. */
export function useClock(): Clock {
  return sharedStore('clock', () => {
    const clock = createClock({ followWindow: true });
    onScopeDispose(() => clock.stop());
    return clock;
  });
}
