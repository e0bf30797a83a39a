// What every game page needs around its own rules: dealing again when the language pair or
// another source changes, window-wide shortcuts for the life of the page, and one-shot timers
// that are cancelled when the page is left.
import { useEventListener } from '@vueuse/core';
import { nextTick, onScopeDispose, watch, type WatchSource } from 'vue';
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

const TEXT_INPUTS = new Set(['text', 'search', 'email', 'url', 'tel', '']);
const CONTROL_ROLES = new Set([
  'button', 'link', 'checkbox', 'radio', 'switch', 'option', 'listbox', 'combobox', 'menuitem', 'tab', 'slider',
  'spinbutton',
]);

/**
 * Whether a focused element uses `key` itself: a button, a link, a select, the theme picker
 * and its options keep Enter and Space; lists, selects, radios and sliders keep the arrows too.
 * Text fields give their keys to the game, as the games expect answers typed and confirmed there.
 */
export function focusedControlOwns(target: EventTarget | null, key: string): boolean {
  if (!(target instanceof HTMLElement)) return false;
  // A control may leave some keys to its game (data-game-keys="Enter"): a word tile is pressed
  // with Space while Enter checks the sentence.
  if (target.dataset.gameKeys?.split(' ').includes(key === ' ' ? 'Space' : key)) return false;
  const tag = target.tagName;
  if (tag === 'TEXTAREA') return false;
  if (tag === 'INPUT' && TEXT_INPUTS.has((target as HTMLInputElement).type)) return false;
  const arrow = key.startsWith('Arrow');
  const control =
    tag === 'BUTTON' || tag === 'SELECT' || tag === 'INPUT' || tag === 'SUMMARY' || (tag === 'A' && target.hasAttribute('href')) ||
    CONTROL_ROLES.has(target.getAttribute('role') ?? '');
  if (!control) return false;
  if (key === 'Enter' || key === ' ') return true;
  if (!arrow) return false;
  const role = target.getAttribute('role') ?? '';
  return tag === 'SELECT' || (tag === 'INPUT' && target.getAttribute('type') !== 'checkbox') ||
    ['option', 'listbox', 'radio', 'slider', 'spinbutton', 'tab', 'menuitem', 'combobox'].includes(role);
}

// The element that last took the focus from a pointer press. A button that merely kept the
// focus after a mouse click does not take the game's keys from the learner; one reached from
// the keyboard (Tab, or moved there by the game) does.
let pointerFocused: EventTarget | null = null;
let pointerPressed = false;
let watchingFocus = false;

function watchFocusOrigin(): void {
  if (watchingFocus || typeof window === 'undefined') return;
  watchingFocus = true;
  window.addEventListener('pointerdown', () => (pointerPressed = true), true);
  window.addEventListener('keydown', () => (pointerPressed = false), true);
  window.addEventListener(
    'focusin',
    (event) => {
      pointerFocused = pointerPressed ? event.target : null;
      pointerPressed = false;
    },
    true,
  );
}

/**
 * Listens to key presses on the whole window while the page is shown, text fields included;
 * a control focused from the keyboard keeps its own keys (Enter on a focused button presses
 * that button). The listener goes with the page.
 */
export function useGameKeys(onKey: (event: KeyboardEvent) => void): void {
  watchFocusOrigin();
  useEventListener(window, 'keydown', (event: KeyboardEvent) => {
    if (focusedControlOwns(event.target, event.key) && event.target !== pointerFocused) return;
    onKey(event);
  });
}

/**
 * Moves the keyboard focus to the new question (`target`) whenever `question` changes, so a
 * screen reader reads it and the keys act on it. The element needs a tabindex.
 */
export function useQuestionFocus(question: WatchSource, target: () => HTMLElement | null | undefined): void {
  watch(question, () => void nextTick(() => target()?.focus({ preventScroll: false })), { immediate: true, flush: 'post' });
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
