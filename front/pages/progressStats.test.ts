import { describe, expect, it } from 'vitest';
import type { Entry, LoadedContent, ParsedTheme } from '@core/content';
import { defaultProgress, type ProgressState, type ReviewRecord, type SessionRecord } from '@core/progress';
import type { ThemeRecord } from '@core/themes';
import {
  badgeStates,
  gameIcon,
  masteredWords,
  percentOf,
  playingDays,
  recentSessions,
  sessionTime,
  statistics,
  vocabularyByTheme,
  weakRecords,
  weakWords,
  weekChart,
  weekdayLabel,
} from './progressStats';

const record = (seen: number, correct: number, box = 0): ReviewRecord => ({ box, due: 0, seen, correct });
const session = (game: string, score: number, total: number, xp = score * 10): SessionRecord => ({
  game,
  lang: 'en',
  score,
  total,
  xp,
  at: Date.UTC(2025, 2, 5, 13, 7),
});
const stateWith = (fields: Partial<ProgressState>): ProgressState => ({ ...defaultProgress(), ...fields });
const word = (id: string, en: string, fr: string): Entry => ({ id, theme: id.split('.')[0], en, fr, it: '', es: '', de: '' });

/** `n` records "<lang>:t.w<i>" in one box. */
function records(lang: string, n: number, box: number, seen = 1): Record<string, ReviewRecord> {
  return Object.fromEntries(Array.from({ length: n }, (_, i) => [`${lang}:t.w${i}`, record(seen, seen, box)]));
}

const unlocked = (state: ProgressState) =>
  badgeStates(statistics(state))
    .filter((b) => b.unlocked)
    .map((b) => b.id);

describe('statistics and badges', () => {
  it('a fresh state unlocks nothing', () => {
    expect(statistics(defaultProgress())).toEqual({
      xp: 0,
      bestStreak: 0,
      wordsSeen: 0,
      wordsMastered: 0,
      sessions: 0,
      perfectSessions: 0,
      gamesTried: 0,
    });
    expect(unlocked(defaultProgress())).toEqual([]);
    expect(badgeStates(statistics(defaultProgress())).map((b) => b.id)).toEqual([
      'first', 'streak3', 'streak7', 'streak30', 'seen100', 'master25', 'master200', 'perfect', 'xp1000', 'explorer',
    ]);
  });

  it('leaves the explorer badge out where fewer games are offered than it asks for', () => {
    const ids = (games: number) => badgeStates(statistics(defaultProgress()), games).map((b) => b.id);
    expect(ids(4)).toHaveLength(9);
    expect(ids(4)).not.toContain('explorer');
    expect(ids(5).at(-1)).toBe('explorer');
  });

  it('counts over all languages: a word learnt in two languages counts twice', () => {
    const stats = statistics(
      stateWith({
        words: { 'en:a.x': record(3, 3, 4), 'fr:a.x': record(4, 4, 5), 'en:a.y': record(1, 0, 0), 'en:a.z': record(0, 0, 0) },
        sessions: [session('cartes', 5, 5), session('cartes', 4, 4), session('liens', 5, 6)],
      }),
    );
    expect(stats).toMatchObject({ wordsSeen: 3, wordsMastered: 2, sessions: 3, perfectSessions: 1, gamesTried: 2 });
  });

  it.each<[string, Partial<ProgressState>, string[]]>([
    ['one game', { sessions: [session('cartes', 1, 3)] }, ['first']],
    ['a perfect game of 4 answers is not enough', { sessions: [session('cartes', 4, 4)] }, ['first']],
    ['a perfect game of 5 answers', { sessions: [session('cartes', 5, 5)] }, ['first', 'perfect']],
    ['an empty game is not perfect', { sessions: [session('cartes', 0, 0)] }, ['first']],
    ['best streak 2', { bestStreak: 2 }, []],
    ['best streak 3', { bestStreak: 3 }, ['streak3']],
    ['a stored streak above the best counts', { streak: 7, bestStreak: 2 }, ['streak3', 'streak7']],
    ['best streak 30', { bestStreak: 30 }, ['streak3', 'streak7', 'streak30']],
    ['99 words seen', { words: records('en', 99, 0) }, []],
    ['100 words seen', { words: records('en', 100, 0) }, ['seen100']],
    ['24 mastered', { words: records('en', 24, 4) }, []],
    ['25 mastered', { words: records('en', 25, 4) }, ['master25']],
    ['200 mastered', { words: records('en', 200, 5) }, ['seen100', 'master25', 'master200']],
    ['a box-3 word is seen, not mastered', { words: records('en', 30, 3) }, []],
    ['999 XP', { xp: 999 }, []],
    ['1000 XP', { xp: 1000 }, ['xp1000']],
    [
      'four different games',
      { sessions: ['cartes', 'liens', 'traduction', 'ecoute', 'cartes'].map((g) => session(g, 1, 2)) },
      ['first'],
    ],
    [
      'five different games',
      { sessions: ['cartes', 'liens', 'traduction', 'ecoute', 'memoire'].map((g) => session(g, 1, 2)) },
      ['first', 'explorer'],
    ],
  ])('%s', (_, fields, expected) => {
    expect(unlocked(stateWith(fields))).toEqual(expected);
  });
});

describe('weekly goal', () => {
  it('counts the days with XP', () => {
    const days = [0, 10, 0, 5, 30, 0, 1].map((xp, i) => ({ day: `2025-03-0${i + 1}`, xp }));
    expect(playingDays(days)).toBe(4);
  });
});

describe('weak words', () => {
  it('keeps the words answered twice or more and not always right', () => {
    const state = stateWith({
      words: {
        'en:a.all-right': record(3, 3),
        'en:a.half': record(2, 1),
        'en:a.once-wrong': record(1, 0),
        'fr:a.other-language': record(4, 0),
      },
    });
    expect(weakRecords(state, 'en')).toEqual([{ id: 'a.half', rate: 0.5, seen: 2 }]);
  });

  it('puts the lowest rate first, then the word answered more often', () => {
    const state = stateWith({
      words: {
        'en:a.two': record(2, 1),
        'en:a.high': record(10, 9),
        'en:a.six': record(6, 3),
        'en:a.none': record(3, 0),
        'en:a.third': record(3, 1),
        'en:a.sixth': record(6, 2),
      },
    });
    expect(weakRecords(state, 'en').map((w) => w.id)).toEqual(['a.none', 'a.sixth', 'a.third', 'a.six', 'a.two', 'a.high']);
  });

  it('keeps eight, then drops those that are not built-in words of the offered themes', () => {
    const words: Record<string, ReviewRecord> = {};
    for (let i = 0; i < 10; i++) words[`en:t.w${i}`] = record(10, i);
    words['en:mylist.r1'] = record(12, 0); // a custom-list row, weakest of all
    const state = stateWith({ words });
    expect(weakRecords(state, 'en').map((w) => w.id)).toEqual(['mylist.r1', ...Array.from({ length: 7 }, (_, i) => `t.w${i}`)]);

    const builtIn = Array.from({ length: 10 }, (_, i) => word(`t.w${i}`, `en${i}`, `fr${i}`));
    const found = weakWords(state, 'en', builtIn);
    expect(found.map((w) => w.id)).toEqual(Array.from({ length: 7 }, (_, i) => `t.w${i}`));
    expect(found[1]).toMatchObject({ rate: 0.1, seen: 10, entry: { en: 'en1', fr: 'fr1' } });
  });
});

describe('mastered words and vocabulary per theme', () => {
  const theme = (id: string, icon: string): ThemeRecord =>
    ({ id, icon, name: id, level: 'A1', category: 'Les essentiels', description: '', words: 0, sentences: 0 });
  const colours = [word('couleurs.red', 'red', 'rouge'), word('couleurs.orange', 'orange', 'orange'), word('couleurs.blue', 'blue', 'bleu')];
  const home = [word('maison.house', 'house', 'la maison')];
  const byTheme = new Map<string, ParsedTheme>([
    ['couleurs', { words: colours, sentences: [] }],
    ['maison', { words: home, sentences: [] }],
    ['conversation', { words: [], sentences: [word('conversation.1', 'Hi', 'Salut')] }],
  ]);
  const content = {
    themes: [theme('couleurs', '🎨'), theme('conversation', '🗣️'), theme('maison', '🏠')],
    wordsIn: (id: string) => byTheme.get(id)?.words ?? [],
  };
  const state = stateWith({
    words: {
      'en:couleurs.red': record(4, 4, 4),
      'en:couleurs.orange': record(5, 5, 5), // the same word in French and English still counts
      'en:couleurs.blue': record(1, 0, 0),
      'fr:maison.house': record(4, 4, 4), // another target language
      'en:mylist.r1': record(4, 4, 4), // a custom-list row
    },
  });

  it('counts the mastered words of the target language among all words of the offered themes', () => {
    expect(masteredWords(state, 'en', [...colours, ...home])).toEqual({ mastered: 2, total: 4 });
    expect(masteredWords(state, 'fr', [...colours, ...home])).toEqual({ mastered: 1, total: 4 });
  });

  it('gives each theme in table order its words, seen and mastered; a theme without words is 0/0', () => {
    expect(vocabularyByTheme(state, 'en', content)).toEqual([
      { id: 'couleurs', icon: '🎨', total: 3, seen: 3, mastered: 2 },
      { id: 'conversation', icon: '🗣️', total: 0, seen: 0, mastered: 0 },
      { id: 'maison', icon: '🏠', total: 1, seen: 0, mastered: 0 },
    ]);
    expect(percentOf(0, 0)).toBe(0);
    expect(percentOf(2, 8)).toBe(25);
  });
});

describe('week chart', () => {
  const week = (...xp: number[]) => xp.map((n, i) => ({ day: `2025-03-0${i + 3}`, xp: n }));
  const heights = (xp: number[]) => weekChart(week(...xp), 'fr-FR').bars.map((b) => b.height);

  it('scales to the best day once it passes 50 XP', () => {
    const chart = weekChart(week(0, 30, 120, 60, 0, 3, 10), 'fr-FR');
    expect(chart.scale).toBe(120);
    expect(chart.bars.map((b) => b.height)).toEqual([4, 25, 100, 50, 4, 4, (10 / 120) * 100]);
    expect(chart.bars.map((b) => b.faint)).toEqual([true, false, false, false, true, false, false]);
  });

  it('keeps a scale of 50 for a week under 50 XP', () => {
    expect(weekChart(week(10, 49, 0, 25, 0, 0, 5), 'fr-FR').scale).toBe(50);
    expect(heights([10, 49, 0, 25, 0, 0, 5])).toEqual([20, 98, 4, 50, 4, 4, 10]);
    expect(heights([50, 0, 0, 0, 0, 0, 0])[0]).toBe(100);
  });

  it('a week without XP: seven faint bars of 4 %', () => {
    const chart = weekChart(week(0, 0, 0, 0, 0, 0, 0), 'en-GB');
    expect(chart.scale).toBe(50);
    expect(chart.bars.every((b) => b.faint && b.height === 4)).toBe(true);
  });

  it.each([
    ['fr-FR', ['Lun.', 'Mar.', 'Mer.', 'Jeu.', 'Ven.', 'Sam.', 'Dim.']],
    ['en-GB', ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']],
    ['de-DE', ['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So']],
  ])('names the days in %s with a capital, oldest at the left', (locale, labels) => {
    expect(weekChart(week(0, 0, 0, 0, 0, 0, 0), locale).bars.map((b) => b.label)).toEqual(labels);
  });

  it('takes the weekday at noon of the calendar day, also on a daylight-saving change', () => {
    // 30 March 2025 is the Sunday on which central Europe moves to summer time.
    expect(weekdayLabel('2025-03-30', 'en-GB')).toBe('Sun');
    expect(weekdayLabel('2025-10-26', 'fr-FR')).toBe('Dim.');
  });
});

describe('last games', () => {
  it.each([
    ['cartes', '🃏'], ['liens', '🔗'], ['traduction', '💬'], ['ecoute', '🎧'], ['dictee', '✍️'],
    ['memoire', '🧠'], ['grammaire', '🧩'], ['production', '🎙️'], ['quiz', '🎮'], ['constructor', '🎮'],
  ])('%s has the icon %s', (game, icon) => {
    expect(gameIcon(game)).toBe(icon);
  });

  it('keeps the eight newest', () => {
    const sessions = Array.from({ length: 12 }, (_, i) => session(`g${i}`, 1, 1));
    expect(recentSessions(sessions).map((s) => s.game)).toEqual(['g0', 'g1', 'g2', 'g3', 'g4', 'g5', 'g6', 'g7']);
    expect(recentSessions([])).toEqual([]);
  });

  it('shows the end time as day, short month, hour and minute in the locale', () => {
    const at = new Date(2025, 2, 5, 9, 7).getTime();
    expect(sessionTime(at, 'fr-FR')).toMatch(/^05 mars.* 09:07$/);
    expect(sessionTime(at, 'en-GB')).toMatch(/^05 Mar.* 09:07$/);
    expect(sessionTime(Number.NaN, 'fr-FR')).toBe('');
  });
});
