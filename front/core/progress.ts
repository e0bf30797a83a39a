// The learner's history: XP, the streak of playing days, one Leitner-box record per word and
// target language, and the recent game sessions. Pure rules on a progress state; the shared,
// stored instance is in progressStore.ts.

export const DAY_MS = 86_400_000;
/** Days until a word is due again, by box (0 to 5). */
export const boxIntervals: readonly number[] = [0, 1, 2, 4, 8, 16];
const topBox = boxIntervals.length - 1;
/** From this box on a word counts as mastered (four right answers in a row). */
export const masteredBox = 4;
export const sessionLimit = 100;

export interface ReviewRecord {
  box: number;
  /** Milliseconds since the epoch from which the word is due again. */
  due: number;
  /** Answers given. */
  seen: number;
  /** Right answers. */
  correct: number;
}

export interface SessionRecord {
  game: string;
  /** Target language when the game started. */
  lang: string;
  score: number;
  total: number;
  /** XP earned in the game, bonus included. */
  xp: number;
  /** End time, milliseconds since the epoch. */
  at: number;
}

export type FinishedGame = Omit<SessionRecord, 'at'>;

export interface ProgressState {
  xp: number;
  /** Consecutive playing days ending on `lastDay`. */
  streak: number;
  bestStreak: number;
  /** Last day on which XP was earned, "" before the first. */
  lastDay: string;
  xpByDay: Record<string, number>;
  words: Record<string, ReviewRecord>;
  /** Newest first, at most 100. */
  sessions: SessionRecord[];
}

export interface DayXp {
  day: string;
  xp: number;
}

export function defaultProgress(): ProgressState {
  return { xp: 0, streak: 0, bestStreak: 0, lastDay: '', xpByDay: {}, words: {}, sessions: [] };
}

export function newRecord(): ReviewRecord {
  return { box: 0, due: 0, seen: 0, correct: 0 };
}

/** "en:maison.house": the same word learnt in two languages has two records. */
export function recordKey(language: string, entryId: string): string {
  return `${language}:${entryId}`;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The local calendar date, "YYYY-MM-DD". */
export function dayKey(time: Date | number): string {
  const d = new Date(time);
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/**
 * Noon of the local calendar day `offset` days from `time`. Days are counted on the calendar,
 * not in 24-hour steps: around a daylight-saving change a day lasts 23 or 25 hours.
 */
export function calendarDay(time: Date | number, offset: number): Date {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + offset, 12);
}

export function isDue(record: ReviewRecord | undefined, now: number): boolean {
  return !record || record.due <= now;
}

export function isMastered(record: ReviewRecord | undefined): boolean {
  return !!record && record.box >= masteredBox;
}

/** The record after one answer: one box up when right, back to box 0 when wrong. */
export function answeredRecord(record: ReviewRecord | undefined, right: boolean, now: number): ReviewRecord {
  const previous = record ?? newRecord();
  const box = right ? Math.min(previous.box + 1, topBox) : 0;
  return {
    box,
    due: now + boxIntervals[box] * DAY_MS,
    seen: previous.seen + 1,
    correct: previous.correct + (right ? 1 : 0),
  };
}

export function recordAnswer(state: ProgressState, language: string, entryId: string, right: boolean, now: number): void {
  const key = recordKey(language, entryId);
  state.words[key] = answeredRecord(state.words[key], right, now);
}

export function wordProgress(state: ProgressState, language: string, entryId: string): ReviewRecord {
  return state.words[recordKey(language, entryId)] ?? newRecord();
}

/**
 * Adds XP. The first XP of a day extends the streak when the last playing day was yesterday
 * and restarts it at 1 otherwise, so a day counts only once XP is earned on it.
 */
export function addXp(state: ProgressState, n: number, now: number): void {
  if (!(n > 0)) return;
  const today = dayKey(now);
  if (state.lastDay !== today) {
    state.streak = state.lastDay === dayKey(calendarDay(now, -1)) ? state.streak + 1 : 1;
    state.lastDay = today;
    state.bestStreak = Math.max(state.bestStreak, state.streak);
  }
  state.xp += n;
  state.xpByDay[today] = (state.xpByDay[today] ?? 0) + n;
}

export function todayXp(state: ProgressState, now: number): number {
  return state.xpByDay[dayKey(now)] ?? 0;
}

/** The streak shown: the stored one while its last day is today or yesterday, else 0. */
export function displayedStreak(state: ProgressState, now: number): number {
  const last = state.lastDay;
  return last === dayKey(now) || last === dayKey(calendarDay(now, -1)) ? state.streak : 0;
}

export function level(xp: number): number {
  return Math.floor(xp / 100) + 1;
}

export function levelProgress(xp: number): number {
  return (xp % 100) / 100;
}

/** Stores a finished game first, keeping the 100 newest. */
export function finishSession(state: ProgressState, game: FinishedGame, now: number): void {
  state.sessions = [{ ...game, at: now }, ...state.sessions].slice(0, sessionLimit);
}

/** The XP of the last seven calendar days, six days ago first and today last. */
export function last7Days(state: ProgressState, now: number): DayXp[] {
  return Array.from({ length: 7 }, (_, i) => {
    const day = dayKey(calendarDay(now, i - 6));
    return { day, xp: state.xpByDay[day] ?? 0 };
  });
}

export function masteredIn(state: ProgressState, language: string, entryIds: readonly string[]): number {
  return entryIds.filter((id) => isMastered(state.words[recordKey(language, id)])).length;
}

export function seenIn(state: ProgressState, language: string, entryIds: readonly string[]): number {
  return entryIds.filter((id) => (state.words[recordKey(language, id)]?.seen ?? 0) > 0).length;
}
