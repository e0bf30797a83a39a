// What the two lists pages do beyond the store: playing a list, the import message, copying
// to the clipboard and a button that asks for a second click within a delay.
import { onBeforeUnmount, ref, type Ref } from 'vue';
import type { Router } from 'vue-router';
import { completeCount, listThemeId, type List, type ListKind } from '@core/lists';
import type { Settings } from '@core/settings';
import { storedTheme } from '@core/storage';

/**
 * Plays a list: the flash cards when it has a complete word, else the translation, with the
 * language pair of the list and its theme chosen in that game.
 */
export function playList(list: List, settings: Settings, router: Router): void {
  const game = completeCount(list.words) > 0 ? 'cartes' : 'traduction';
  settings.native = list.langA as Settings['native'];
  settings.target = list.langB as Settings['target'];
  try {
    storedTheme(game).value = listThemeId(list);
  } catch (error) {
    console.error('[kalemba] thème du jeu non enregistré', error);
  }
  void router.push(`/jeux/${game}`);
}

/** The message after an import: added, then skipped lines and rows left out for lack of room. */
export function importMessage(
  t: (key: string, params?: Record<string, number>) => string,
  kind: ListKind,
  outcome: { entries: number; added: number; skipped: number },
): string {
  if (outcome.entries === 0) return t('list.importNone');
  let text = t(kind === 'words' ? 'list.importAdded.word' : 'list.importAdded.sentence', { n: outcome.added });
  if (outcome.skipped > 0) text += t('list.importSkipped', { n: outcome.skipped });
  const cut = outcome.entries - outcome.added;
  if (cut > 0) text += t('list.importCut', { n: cut });
  return text;
}

/**
 * Puts a text on the clipboard; when the clipboard refuses, a hidden text area and the copy
 * command serve instead. Resolves to whether the text was copied.
 */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    try {
      area.select();
      return document.execCommand('copy');
    } catch {
      return false;
    } finally {
      area.remove();
    }
  }
}

/**
 * A value that returns to `rest` after `ms` (the "copied" and "saved" states, the confirmation
 * of a delete); a new value restarts the delay. Its timer dies with the component.
 */
export function useTimedState<T>(rest: T, ms: number): { state: Ref<T>; set(value: T): void; reset(): void } {
  const state = ref(rest) as Ref<T>;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const reset = () => {
    clearTimeout(timer);
    timer = undefined;
    state.value = rest;
  };
  onBeforeUnmount(() => clearTimeout(timer));
  return {
    state,
    set(value: T) {
      clearTimeout(timer);
      state.value = value;
      timer = setTimeout(() => {
        timer = undefined;
        state.value = rest;
      }, ms);
    },
    reset,
  };
}
