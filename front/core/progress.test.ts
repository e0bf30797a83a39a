// Dates below are local times in a zone with daylight saving, so that calendar days of 23 and
// 25 hours occur. The zone is set before any date is made.
const previousTz = process.env.TZ;
process.env.TZ = 'Europe/Brussels';

import { afterAll, describe, expect, it } from 'vitest';
import {
  DAY_MS,
  addXp,
  dayKey,
  defaultProgress,
  displayedStreak,
  finishSession,
  isDue,
  isMastered,
  last7Days,
  level,
  levelProgress,
  masteredIn,
  recordAnswer,
  seenIn,
  todayXp,
  wordProgress,
  type ProgressState,
} from './progress';

afterAll(() => {
  process.env.TZ = previousTz;
});

/** Local time in the test zone. */
const at = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();

describe('the test zone', () => {
  it('has daylight saving (otherwise the calendar tests below prove nothing)', () => {
    expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(-60);
    expect(new Date(2025, 6, 15).getTimezoneOffset()).toBe(-120);
  });
});

describe('day keys', () => {
  it.each([
    [at(2025, 1, 5, 0, 0), '2025-01-05'],
    [at(2025, 12, 31, 23, 59), '2025-12-31'],
    [at(987, 3, 4), '0987-03-04'],
  ])('%i → %s', (time, key) => {
    expect(dayKey(time)).toBe(key);
    expect(dayKey(new Date(time))).toBe(key);
  });
});

describe('recordAnswer', () => {
  it('moves a word right, right, wrong, right through boxes 1, 2, 0, 1', () => {
    const state = defaultProgress();
    const boxes: number[] = [];
    let now = at(2025, 5, 1);
    for (const right of [true, true, false, true]) {
      now += 3 * DAY_MS;
      recordAnswer(state, 'en', 'maison.house', right, now);
      boxes.push(state.words['en:maison.house'].box);
    }
    expect(boxes).toEqual([1, 2, 0, 1]);
    expect(state.words['en:maison.house']).toEqual({ box: 1, due: now + DAY_MS, seen: 4, correct: 3 });
  });

  it('schedules 1, 2, 4, 8, 16 days ahead, then stays in box 5 at 16 days', () => {
    const state = defaultProgress();
    const now = at(2025, 5, 1);
    const delays: number[] = [];
    for (let i = 0; i < 7; i++) {
      recordAnswer(state, 'it', 'bases.hello', true, now);
      delays.push((state.words['it:bases.hello'].due - now) / DAY_MS);
    }
    expect(delays).toEqual([1, 2, 4, 8, 16, 16, 16]);
    expect(state.words['it:bases.hello'].box).toBe(5);
  });

  it('a wrong answer unmasters a word and makes it due at once', () => {
    const state = defaultProgress();
    const now = at(2025, 5, 1);
    state.words['en:x'] = { box: 4, due: now + 8 * DAY_MS, seen: 4, correct: 4 };
    expect(isMastered(state.words['en:x'])).toBe(true);
    expect(isDue(state.words['en:x'], now)).toBe(false);
    recordAnswer(state, 'en', 'x', false, now);
    expect(state.words['en:x']).toEqual({ box: 0, due: now, seen: 5, correct: 4 });
    expect(isMastered(state.words['en:x'])).toBe(false);
    expect(isDue(state.words['en:x'], now)).toBe(true);
  });

  it('keeps the records of two target languages apart', () => {
    const state = defaultProgress();
    recordAnswer(state, 'en', 'maison.house', true, 0);
    expect(wordProgress(state, 'en', 'maison.house').box).toBe(1);
    expect(wordProgress(state, 'it', 'maison.house')).toEqual({ box: 0, due: 0, seen: 0, correct: 0 });
  });
});

describe('due and mastered', () => {
  it.each([
    [undefined, true, false],
    [{ box: 3, due: 1000, seen: 3, correct: 3 }, true, false],
    [{ box: 3, due: 1001, seen: 3, correct: 3 }, false, false],
    [{ box: 4, due: 5000, seen: 4, correct: 4 }, false, true],
  ])('%j at 1000: due %s, mastered %s', (record, due, mastered) => {
    expect(isDue(record, 1000)).toBe(due);
    expect(isMastered(record)).toBe(mastered);
  });

  it('counts mastered and seen words of one language', () => {
    const state = defaultProgress();
    state.words = {
      'en:a': { box: 4, due: 0, seen: 4, correct: 4 },
      'en:b': { box: 1, due: 0, seen: 2, correct: 1 },
      'en:c': { box: 0, due: 0, seen: 0, correct: 0 },
      'it:d': { box: 5, due: 0, seen: 5, correct: 5 },
    };
    expect(masteredIn(state, 'en', ['a', 'b', 'c', 'd', 'zz'])).toBe(1);
    expect(seenIn(state, 'en', ['a', 'b', 'c', 'd', 'zz'])).toBe(2);
    expect(masteredIn(state, 'it', ['d'])).toBe(1);
  });
});

describe('XP, streak and level', () => {
  it('counts playing days into the streak and shows 0 once a day is missed', () => {
    const state = defaultProgress();
    addXp(state, 10, at(2025, 6, 2, 9)); // Monday
    addXp(state, 20, at(2025, 6, 2, 20));
    addXp(state, 10, at(2025, 6, 3, 9)); // Tuesday
    expect(state).toMatchObject({ streak: 2, bestStreak: 2, lastDay: '2025-06-03', xp: 40 });
    expect(state.xpByDay).toEqual({ '2025-06-02': 30, '2025-06-03': 10 });
    expect(displayedStreak(state, at(2025, 6, 4, 23, 59))).toBe(2); // Wednesday, nothing yet
    const thursday = at(2025, 6, 5, 8);
    expect(displayedStreak(state, thursday)).toBe(0);
    expect(state.streak).toBe(2);
    addXp(state, 10, thursday);
    expect(displayedStreak(state, thursday)).toBe(1);
    expect(state.bestStreak).toBe(2);
    expect(todayXp(state, thursday)).toBe(10);
    expect(todayXp(state, at(2025, 6, 6))).toBe(0);
  });

  it.each([0, -5, Number.NaN])('addXp(%d) changes nothing, not even lastDay', (n) => {
    const state = defaultProgress();
    addXp(state, n, at(2025, 6, 2));
    expect(state).toEqual(defaultProgress());
  });

  it.each([
    [0, 1, 0],
    [99, 1, 0.99],
    [100, 2, 0],
    [250, 3, 0.5],
  ])('%i XP: level %i, progress %f', (xp, lvl, progress) => {
    expect(level(xp)).toBe(lvl);
    expect(levelProgress(xp)).toBeCloseTo(progress, 10);
  });
});

describe('sessions', () => {
  it('puts the newest first with its end time and keeps 100', () => {
    const state = defaultProgress();
    for (let i = 1; i <= 101; i++) {
      finishSession(state, { game: 'cartes', lang: 'en', score: i, total: i, xp: 10 * i }, 1000 + i);
    }
    expect(state.sessions).toHaveLength(100);
    expect(state.sessions[0]).toEqual({ game: 'cartes', lang: 'en', score: 101, total: 101, xp: 1010, at: 1101 });
    expect(state.sessions[99].score).toBe(2);
  });
});

describe('last7Days', () => {
  it('lists six days ago to today with their XP', () => {
    const state: ProgressState = { ...defaultProgress(), xpByDay: { '2025-06-01': 5, '2025-06-04': 30, '2025-05-31': 99 } };
    expect(last7Days(state, at(2025, 6, 7, 8))).toEqual([
      { day: '2025-06-01', xp: 5 },
      { day: '2025-06-02', xp: 0 },
      { day: '2025-06-03', xp: 0 },
      { day: '2025-06-04', xp: 30 },
      { day: '2025-06-05', xp: 0 },
      { day: '2025-06-06', xp: 0 },
      { day: '2025-06-07', xp: 0 },
    ]);
  });
});

// Clocks go forward on 30 March 2025 (a 23-hour day) and back on 26 October 2025 (25 hours).
// Yesterday is the previous calendar date, not the instant 24 hours earlier.
describe('calendar days across daylight-saving changes', () => {
  it.each([
    ['spring, just after midnight', '2025-03-30', at(2025, 3, 31, 0, 30)],
    ['autumn, late in the long day', '2025-10-25', at(2025, 10, 26, 23, 30)],
  ])('%s: XP on the day after lastDay extends the streak', (_, lastDay, now) => {
    const state: ProgressState = { ...defaultProgress(), streak: 3, bestStreak: 3, lastDay };
    expect(displayedStreak(state, now)).toBe(3);
    addXp(state, 10, now);
    expect(state.streak).toBe(4);
    expect(state.bestStreak).toBe(4);
  });

  it.each([
    ['spring', at(2025, 3, 31, 0, 30), ['03-25', '03-26', '03-27', '03-28', '03-29', '03-30', '03-31']],
    ['autumn', at(2025, 10, 26, 23, 30), ['10-20', '10-21', '10-22', '10-23', '10-24', '10-25', '10-26']],
  ])('%s: the last seven days are seven consecutive dates', (_, now, days) => {
    expect(last7Days(defaultProgress(), now).map((d) => d.day)).toEqual(days.map((d) => `2025-${d}`));
  });
});
