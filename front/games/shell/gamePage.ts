// What every game page needs around its own rules: dealing again when the language pair or
// another source changes, window-wide shortcuts for the life of the page, and one-shot timers
// that are cancelled when the page is left.
import { useEventListener } from '@vueuse/core';
import { onScopeDispose, watch, type WatchSource } from 'vue';
import { useSettings } from '@core/settings';

/**
 * Deals now, then again whenever the native or target language or one of `sources` (the
 * theme, a mode...) changes. Changes made in the same tick (a swap of the pair, leaving a
 * mode while choosing a theme) give one deal. Replay is the page's own direct call.
 */
export function useDeals(deal: () => void, sources: WatchSource[] = []): void {
  const settings = useSettings();
  watch([() => settings.native, () => settings.target, ...sources], () => deal());
  deal();
}

/**
 * Listens to key presses on the whole window while the page is shown, text fields included;
 * the listener goes with the page.
 */
export function useGameKeys(onKey: (event: KeyboardEvent) => void): void {
  useEventListener(window, 'keydown', onKey);
}

export interface GameTimers {
  /** Runs `action` once after `ms` milliseconds, unless cleared or the page is left first. */
  after(ms: number, action: () => void): number;
  /** Cancels one timer. */
  cancel(id: number | null | undefined): void;
  /** Cancels every pending timer (a new deal). */
  cancelAll(): void;
}

export function useGameTimers(): GameTimers {
  const pending = new Set<number>();
  const timers: GameTimers = {
    after(ms, action) {
      const id = window.setTimeout(() => {
        pending.delete(id);
        action();
      }, ms);
      pending.add(id);
      return id;
    },
    cancel(id) {
      if (id == null) return;
      window.clearTimeout(id);
      pending.delete(id);
    },
    cancelAll() {
      for (const id of pending) window.clearTimeout(id);
      pending.clear();
    },
  };
  onScopeDispose(() => timers.cancelAll());
  return timers;
}
