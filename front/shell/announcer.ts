// One polite live region for the whole application: verdicts, scores and summaries are read
// out by screen readers without moving the focus.
import { ref } from 'vue';

/** The text of the live region (rendered once by the default layout). */
export const announcement = ref('');

let pending: number | undefined;

/**
 * Reads `text` out politely. The region is emptied first and filled a moment later, so the
 * same text said twice in a row (two right answers) is read twice.
 */
export function announce(text: string): void {
  const said = text.replace(/\s+/g, ' ').trim();
  if (!said) return;
  window.clearTimeout(pending);
  announcement.value = '';
  pending = window.setTimeout(() => {
    announcement.value = said;
  }, 60);
}
