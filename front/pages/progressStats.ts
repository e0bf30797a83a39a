// What the progress page shows, computed afresh from the progress state each time: overall
// statistics and the badges they unlock, the weekly goal, the weakest words, the mastered
// words, the week's XP chart, the vocabulary per theme and the last games. Nothing here is stored.
import type { Entry, LoadedContent } from '@core/content';
import { isMastered, masteredIn, seenIn, type DayXp, type ProgressState, type SessionRecord } from '@core/progress';

// ---- Statistics and badges ------------------------------------------------------------------

/** Figures over the whole state, all target languages together. */
export interface Statistics {
  xp: number;
  bestStreak: number;
  wordsSeen: number;
  wordsMastered: number;
  sessions: number;
  /** Stored games of at least 5 answers without a wrong one. */
  perfectSessions: number;
  /** Different games among the stored sessions. */
  gamesTried: number;
}

/** A perfect game needs at least this many answers. */
export const perfectMinimum = 5;

export function statistics(state: ProgressState): Statistics {
  const records = Object.values(state.words);
  return {
    xp: state.xp,
    bestStreak: Math.max(state.bestStreak, state.streak),
    wordsSeen: records.filter((r) => r.seen > 0).length,
    wordsMastered: records.filter((r) => isMastered(r)).length,
    sessions: state.sessions.length,
    perfectSessions: state.sessions.filter((s) => s.total >= perfectMinimum && s.score === s.total).length,
    gamesTried: new Set(state.sessions.map((s) => s.game)).size,
  };
}

export interface Badge {
  id: string;
  icon: string;
  unlocked(stats: Statistics): boolean;
}

/**
 * The badges in display order; texts under "badge.<id>.name" and "badge.<id>.desc". They are
 * recomputed every time, so the ones that rest on sessions can be lost again once their games
 * leave the stored list.
 */
export const badges: readonly Badge[] = [
  { id: 'first', icon: '🌱', unlocked: (s) => s.sessions >= 1 },
  { id: 'streak3', icon: '🔥', unlocked: (s) => s.bestStreak >= 3 },
  { id: 'streak7', icon: '📆', unlocked: (s) => s.bestStreak >= 7 },
  { id: 'streak30', icon: '🏆', unlocked: (s) => s.bestStreak >= 30 },
  { id: 'seen100', icon: '👀', unlocked: (s) => s.wordsSeen >= 100 },
  { id: 'master25', icon: '🧠', unlocked: (s) => s.wordsMastered >= 25 },
  { id: 'master200', icon: '🎓', unlocked: (s) => s.wordsMastered >= 200 },
  { id: 'perfect', icon: '💯', unlocked: (s) => s.perfectSessions >= 1 },
  { id: 'xp1000', icon: '⚡', unlocked: (s) => s.xp >= 1000 },
  { id: 'explorer', icon: '🧭', unlocked: (s) => s.gamesTried >= explorerGames },
];

/** Different games the explorer badge asks for. */
export const explorerGames = 5;

export interface BadgeState {
  id: string;
  icon: string;
  unlocked: boolean;
}

/**
 * The badges with their states. A version that offers fewer games than the explorer badge asks
 * for leaves that badge out rather than show one nobody can earn.
 */
export function badgeStates(stats: Statistics, gamesOffered = Number.POSITIVE_INFINITY): BadgeState[] {
  return badges
    .filter((b) => b.id !== 'explorer' || gamesOffered >= explorerGames)
    .map((b) => ({ id: b.id, icon: b.icon, unlocked: b.unlocked(stats) }));
}

// ---- Weekly goal --------------------------------------------------------------------------

/** Playing days wanted among the last seven. */
export const weekGoal = 5;

/** Days with XP among the given days. */
export function playingDays(days: readonly DayXp[]): number {
  return days.filter((d) => d.xp > 0).length;
}

// ---- Weak words -----------------------------------------------------------------------------

export interface WeakWord {
  /** Entry id. */
  id: string;
  /** Right answers / answers. */
  rate: number;
  seen: number;
}

export const weakLimit = 8;

/**
 * The records of a target language answered at least twice and not always right, lowest
 * success rate first (more answers first on equal rates), at most eight.
 */
export function weakRecords(state: ProgressState, target: string): WeakWord[] {
  const prefix = `${target}:`;
  return Object.entries(state.words)
    .filter(([key, r]) => key.startsWith(prefix) && r.seen >= 2 && r.correct < r.seen)
    .map(([key, r]) => ({ id: key.slice(prefix.length), rate: r.correct / r.seen, seen: r.seen }))
    .sort((a, b) => a.rate - b.rate || b.seen - a.seen)
    .slice(0, weakLimit);
}

export interface WeakEntry extends WeakWord {
  entry: Entry;
}

/**
 * The weak words found among the given built-in words. Records of custom-list rows or of
 * themes this version does not offer find no entry and are dropped after the cut, so fewer
 * than eight may remain.
 */
export function weakWords(state: ProgressState, target: string, words: readonly Entry[]): WeakEntry[] {
  const byId = new Map(words.map((e) => [e.id, e]));
  return weakRecords(state, target).flatMap((w) => {
    const entry = byId.get(w.id);
    return entry ? [{ ...w, entry }] : [];
  });
}

// ---- Mastered words and vocabulary per theme ----------------------------------------------

export interface Count {
  mastered: number;
  total: number;
}

/**
 * Mastered words of the target language among the given words, over all of them. The page passes
 * the playable words of the pair: a word spelt the same in both languages is never asked, so
 * counting it would leave a total nobody can reach.
 */
export function masteredWords(state: ProgressState, target: string, words: readonly Entry[]): Count {
  return { mastered: masteredIn(state, target, words.map((e) => e.id)), total: words.length };
}

export interface ThemeVocabulary {
  id: string;
  icon: string;
  total: number;
  seen: number;
  mastered: number;
}

/** The themes and their playable words for the current pair (the catalogue's `wordsIn`). */
export interface ThemeWords {
  themes: Pick<LoadedContent, 'themes'>['themes'];
  wordsIn(themeId: string): readonly Entry[];
}

/** Seen and mastered playable words of each available theme, in table order. */
export function vocabularyByTheme(state: ProgressState, target: string, content: ThemeWords): ThemeVocabulary[] {
  return content.themes.map((theme) => {
    const ids = content.wordsIn(theme.id).map((e) => e.id);
    return {
      id: theme.id,
      icon: theme.icon,
      total: ids.length,
      seen: seenIn(state, target, ids),
      mastered: masteredIn(state, target, ids),
    };
  });
}

/** A part of a whole as a width in percent; an empty whole gives an empty bar. */
export function percentOf(part: number, whole: number): number {
  return whole > 0 ? (part / whole) * 100 : 0;
}

// ---- Week chart -----------------------------------------------------------------------------

/** The chart's scale never drops below this many XP. */
export const chartFloor = 50;
/** The lowest bar, in percent of the chart's height. */
export const barFloor = 4;

export interface ChartBar {
  day: string;
  xp: number;
  /** Percent of the chart's height. */
  height: number;
  /** No XP that day: a faint bar. */
  faint: boolean;
  /** Short weekday name, initial capital. */
  label: string;
}

export interface WeekChart {
  scale: number;
  bars: ChartBar[];
}

/** Noon of a day key's local date, away from any daylight-saving change. */
export function noonOf(day: string): Date {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
}

function capitalised(text: string, locale: string): string {
  const [first = '', ...rest] = Array.from(text);
  return first.toLocaleUpperCase(locale) + rest.join('');
}

/** "Lun.", "Mon": the short weekday name of a day key in a locale. */
export function weekdayLabel(day: string, locale: string): string {
  return capitalised(new Intl.DateTimeFormat(locale, { weekday: 'short' }).format(noonOf(day)), locale);
}

/** The bars of the seven days, oldest first, on a scale of at least 50 XP. */
export function weekChart(days: readonly DayXp[], locale: string): WeekChart {
  const scale = Math.max(chartFloor, ...days.map((d) => d.xp));
  const bars = days.map((d) => ({
    day: d.day,
    xp: d.xp,
    height: Math.max(barFloor, (d.xp / scale) * 100),
    faint: d.xp <= 0,
    label: weekdayLabel(d.day, locale),
  }));
  return { scale, bars };
}

// ---- Last games -----------------------------------------------------------------------------

export const recentLimit = 8;

const gameIcons: Readonly<Record<string, string>> = {
  cartes: '🃏',
  liens: '🔗',
  traduction: '💬',
  ecoute: '🎧',
  dictee: '✍️',
  memoire: '🧠',
  grammaire: '🧩',
  production: '🎙️',
};

export function gameIcon(game: string): string {
  return Object.hasOwn(gameIcons, game) ? gameIcons[game] : '🎮';
}

/** The newest sessions (the stored list is newest first). */
export function recentSessions(sessions: readonly SessionRecord[]): SessionRecord[] {
  return sessions.slice(0, recentLimit);
}

/** "05 mars, 14:07": day, short month, hour and minute of a session's end in a locale. */
export function sessionTime(at: number, locale: string): string {
  const time = new Date(at);
  // A hand-edited session without a valid time shows no date rather than stopping the page.
  if (Number.isNaN(time.getTime())) return '';
  return new Intl.DateTimeFormat(locale, { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' }).format(time);
}
