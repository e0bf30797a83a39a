// The rules of the speaking exercise that need no screen: the items of a session, the grading
// of what the recogniser heard, and the message shown for a failed recording.
import { gradeSentence, stripNotes, type SentenceGrade } from '@core/compare';
import type { Entry } from '@core/content';
import type { I18n } from '@core/i18n';
import { shuffle, type RandomSource } from '@core/random';

export const ITEMS_PER_SESSION = 10;

export type SpeakingMode = 'mots' | 'phrases';

/** The stored mode; anything but "phrases" is the words mode. */
export function speakingMode(stored: string): SpeakingMode {
  return stored === 'phrases' ? 'phrases' : 'mots';
}

/** The items of a session: the theme's words or sentences, shuffled, ten at most. */
export function dealItems(entries: readonly Entry[], random?: RandomSource): Entry[] {
  return shuffle(entries, random).slice(0, ITEMS_PER_SESSION);
}

/**
 * Grades a transcript against the item's text in the target language. A parenthesised note of
 * the text ("le bureau (meuble)") only tells which meaning is meant: nobody says it aloud.
 */
export function gradeSpoken(transcript: string, expected: string, language: string): SentenceGrade {
  return gradeSentence(transcript, stripNotes(expected), language);
}

/** The code a host error text begins with ("mic_open: …" gives "mic_open"), or "other". */
export function leadingCode(text: string): string {
  return /^[A-Za-z0-9_]+/.exec(text)?.[0] ?? 'other';
}

/** Every failure to open the microphone means the same thing to the learner: access. */
const MIC_ACCESS = new Set(['mic_open', 'mic_config', 'mic_start']);

/** The message of a failed recording; the technical text is never shown. */
export function recorderErrorMessage(
  text: string,
  t: I18n['t'],
  hasKey: I18n['hasKey'],
): string {
  const code = leadingCode(text);
  if (MIC_ACCESS.has(code)) return t('speak.micDenied');
  const detail = hasKey(`mic.err.${code}`) ? `mic.err.${code}` : 'mic.err.other';
  return t('speak.problem', { detail: t(detail) });
}
