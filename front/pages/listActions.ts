// What the two lists pages do beyond the store: playing a list, the import message, copying
// to the clipboard and a button that asks for a second click within a delay.
import { onBeforeUnmount, ref, type Ref } from 'vue';
import type { Router } from 'vue-router';
import { completeCount, listThemeId, type FileEncoding, type ImportResult, type List, type ListKind } from '@core/lists';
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

/** How many skipped lines the import report names one by one. */
export const NAMED_SKIPS = 5;
const SHOWN_CHARS = 60;

/** A skipped line as the report quotes it: tabs made visible, long lines shortened. */
function quotedLine(text: string): string {
  const shown = text.replace(/\t/g, ' ⇥ ').trim();
  return shown.length > SHOWN_CHARS ? `${shown.slice(0, SHOWN_CHARS - 1)}…` : shown;
}

/**
 * The lines under the import message: a file read as Windows-1252, the lines taken out of all,
 * the header lines of another program left out, and the first skipped lines with the reason.
 */
export function importDetails(
  t: (key: string, params?: Record<string, number | string>) => string,
  parsed: Pick<ImportResult, 'entries' | 'skippedLines' | 'headerLines'>,
  encoding: FileEncoding | null = null,
): string[] {
  const details: string[] = [];
  if (encoding === 'windows-1252') details.push(t('plus.list.read1252'));
  const total = parsed.entries.length + parsed.skippedLines.length;
  if (parsed.skippedLines.length > 0 || parsed.headerLines > 0) details.push(t('plus.list.taken', { taken: parsed.entries.length, total }));
  if (parsed.headerLines > 0) details.push(t('plus.list.headerLines', { n: parsed.headerLines }));
  for (const skip of parsed.skippedLines.slice(0, NAMED_SKIPS)) {
    details.push(t(skip.reason === 'empty' ? 'plus.list.skipEmpty' : 'plus.list.skipFields', { line: skip.line, text: quotedLine(skip.text) }));
  }
  const more = parsed.skippedLines.length - NAMED_SKIPS;
  if (more > 0) details.push(t('plus.list.skipMore', { n: more }));
  return details;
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
