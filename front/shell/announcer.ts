// One polite live region for the whole application: verdicts, scores and summaries are read
// out by screen readers without moving the focus. A text may be made of parts in other
// languages (the answer in the language learnt), each read with its own language.
import { ref } from 'vue';

/** A part of an announcement, with its language when it is not the interface's. */
export interface Said {
  text: string;
  lang?: string;
}

/** The messages of the live region, each a list of parts (rendered once by the default layout). */
export const announcements = ref<Said[][]>([]);

let pending: number | undefined;
/** The message that empties the region, waiting for the moment it is filled. */
let main: Said[] | null = null;
/** Messages to add after it (or after what the region holds). */
let queued: Said[][] = [];
/** Queued messages already added, with when: one cut off at once by a new message follows it. */
let recent: Array<{ said: Said[]; at: number }> = [];
/** How long a queued message counts as cut off by a message that comes after it. */
const CUT_MS = 1000;

function fill() {
  pending = undefined;
  const now = Date.now();
  recent = recent.filter((r) => now - r.at < CUT_MS);
  if (main) {
    const cut = recent.map((r) => r.said).filter((said) => !queued.includes(said));
    announcements.value = [main, ...cut, ...queued];
    recent = [];
  } else {
    announcements.value = [...announcements.value, ...queued];
  }
  recent.push(...queued.map((said) => ({ said, at: now })));
  main = null;
  queued = [];
}

/** The parts of a message with single spaces, none at either end, neighbours of one language joined. */
function cleaned(message: string | readonly Said[]): Said[] {
  const parts = typeof message === 'string' ? [{ text: message }] : message;
  const out: Said[] = [];
  let spaceBefore = true; // nothing said yet: no leading space
  for (const part of parts) {
    let text = part.text.replace(/\s+/g, ' ');
    if (spaceBefore) text = text.replace(/^ /, '');
    if (text === '') continue;
    // White space alone belongs to no language.
    const lang = text.trim() === '' ? undefined : part.lang;
    const last = out[out.length - 1];
    if (last && last.lang === lang) last.text += text;
    else out.push(lang ? { text, lang } : { text });
    spaceBefore = text.endsWith(' ');
  }
  const last = out[out.length - 1];
  if (last) last.text = last.text.replace(/ $/, '');
  return out.filter((part) => part.text !== '');
}

/**
 * Reads a message out politely. The region is emptied first and filled a moment later, so the
 * same text said twice in a row (two right answers) is read twice. With `queue`, the message
 * is read after the one being announced instead of cutting it off (a level reached with a
 * right answer).
 */
export function announce(message: string | readonly Said[], options: { queue?: boolean } = {}): void {
  const said = cleaned(message);
  if (said.length === 0) return;
  if (options.queue) {
    queued.push(said);
    // Added as a message of its own, the region reads only what is added.
    pending ??= window.setTimeout(fill, 60);
    return;
  }
  window.clearTimeout(pending);
  main = said;
  announcements.value = [];
  pending = window.setTimeout(fill, 60);
}

/** The placeholder a message is translated with before `withAnswer` puts the answer in. */
export const ANSWER_MARK = '\u2063answer\u2063';

/**
 * The parts of a translated message holding an answer: `template` is the message translated
 * with `ANSWER_MARK` where the answer goes.
 */
export function withAnswer(template: string, answer: readonly Said[]): Said[] {
  const at = template.indexOf(ANSWER_MARK);
  if (at < 0) return [{ text: template }];
  return [{ text: template.slice(0, at) }, ...answer, { text: template.slice(at + ANSWER_MARK.length) }];
}

/** The parts of an element's text, each with the language of its closest element that names one inside `root`; buttons and hidden parts left out. */
export function partsOf(root: HTMLElement): Said[] {
  const parts: Said[] = [];
  const walk = (node: Node, lang: string | undefined) => {
    if (node.nodeType === Node.TEXT_NODE) {
      parts.push({ text: node.textContent ?? '', lang });
      return;
    }
    if (!(node instanceof HTMLElement)) return;
    if (node.getAttribute('aria-hidden') === 'true' || node.tagName === 'BUTTON' || node.hidden) return;
    const own = node !== root && node.hasAttribute('lang') ? node.getAttribute('lang') || undefined : lang;
    // A block (the verdict above the answer) is read apart from what follows it.
    const block = node !== root && !getComputedStyle(node).display.startsWith('inline');
    if (block) parts.push({ text: ' ', lang });
    node.childNodes.forEach((child) => walk(child, own));
    if (block) parts.push({ text: ' ', lang });
  };
  walk(root, undefined);
  return parts;
}
