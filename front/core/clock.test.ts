import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { computed, reactive, ref } from 'vue';
import { createCatalogue } from './catalogue';
import { createClock, untilNextTick } from './clock';
import { loadContent } from './content';
import { DAY_MS, dayKey } from './progress';
import { createProgress } from './progressStore';
import { Availability } from './release';
import { forgetSharedStores } from './storage';

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  forgetSharedStores();
});
afterEach(() => {
  vi.useRealTimers();
});

const at = (day: number, hour: number, minute = 0, second = 0) => new Date(2026, 2, day, hour, minute, second).getTime();

describe('the next tick', () => {
  it.each([
    ['mid-minute', at(10, 9, 15, 30), 30_000],
    ['on a whole minute', at(10, 9, 15), 60_000],
    ['just before midnight', at(10, 23, 59, 59) + 500, 500],
  ])('%s', (_, time, wait) => {
    expect(untilNextTick(time)).toBe(wait);
  });
});

describe('the shared clock', () => {
  it('moves a computed figure at each minute and at midnight, and on demand', () => {
    vi.setSystemTime(at(10, 23, 58, 30));
    const clock = createClock();
    const day = computed(() => dayKey(clock.now()));
    const minute = computed(() => new Date(clock.now()).getMinutes());
    expect([day.value, minute.value]).toEqual(['2026-03-10', 58]);
    vi.advanceTimersByTime(29_000);
    expect(minute.value).toBe(58);
    vi.advanceTimersByTime(1_000);
    expect(minute.value).toBe(59);
    vi.advanceTimersByTime(60_000);
    expect(day.value).toBe('2026-03-11');
    // A writer brings the clock to the exact time between two ticks.
    vi.setSystemTime(at(11, 0, 0, 42));
    expect(clock.tick()).toBe(at(11, 0, 0, 42));
    expect(clock.now()).toBe(at(11, 0, 0, 42));
    clock.stop();
    vi.advanceTimersByTime(10 * 60_000);
    expect(clock.now()).toBe(at(11, 0, 0, 42));
  });

  it('reads the time again when the window comes back into view (a machine waking from sleep)', () => {
    vi.setSystemTime(at(10, 22, 0, 10));
    const clock = createClock({ followWindow: true });
    // Asleep overnight: no timer fired, the real time moved on.
    vi.setSystemTime(at(11, 7, 30));
    expect(dayKey(clock.now())).toBe('2026-03-10');
    window.dispatchEvent(new Event('focus'));
    expect(clock.now()).toBe(at(11, 7, 30));
    clock.stop();
    vi.setSystemTime(at(11, 8));
    window.dispatchEvent(new Event('focus'));
    expect(clock.now()).toBe(at(11, 7, 30));
  });

  it('a program open since the morning counts a word due at 20:00 when 20:00 comes', () => {
    vi.setSystemTime(at(10, 8));
    const clock = createClock();
    const progress = reactive({
      state: {
        xp: 0, streak: 0, bestStreak: 0, lastDay: '', xpByDay: {}, sessions: [],
        words: { 'en:bases.red': { box: 1, due: at(10, 20), seen: 1, correct: 1 } },
      },
    });
    const catalogue = createCatalogue({
      content: loadContent({ bases: '[words]\nhouse|la maison|la casa|la casa|das Haus\nred|rouge|rosso|rojo|rot' }, new Availability('1.0.0')),
      settings: reactive({ native: 'fr' as const, target: 'en' as const }),
      i18n: { t: (k) => k, hasKey: () => false, locale: ref('fr') },
      progress,
      now: clock.now,
    });
    const due = computed(() => catalogue.dueCount);
    expect(due.value).toBe(0);
    vi.advanceTimersByTime(at(10, 19, 59) - at(10, 8));
    expect(due.value).toBe(0);
    vi.advanceTimersByTime(60_000);
    expect(due.value).toBe(1);
    expect(catalogue.dueWords.map((e) => e.id)).toEqual(['bases.red']);
  });

  it('the streak and the day\'s XP drop after a day without XP, no record changing', () => {
    vi.setSystemTime(at(10, 21));
    const clock = createClock();
    const progress = createProgress(clock);
    progress.addXp(10);
    vi.setSystemTime(at(11, 9));
    clock.tick();
    progress.addXp(20);
    const figures = computed(() => [progress.streak, progress.todayXp, progress.last7Days()[6].xp]);
    expect(figures.value).toEqual([2, 20, 20]);
    const stored = localStorage.getItem('kalemba.progress');
    vi.advanceTimersByTime(at(12, 0) - at(11, 9));
    expect(figures.value).toEqual([2, 0, 0]); // yesterday still holds the streak
    vi.advanceTimersByTime(DAY_MS - 60_000);
    expect(figures.value).toEqual([2, 0, 0]);
    vi.advanceTimersByTime(60_000);
    expect(figures.value).toEqual([0, 0, 0]);
    expect(localStorage.getItem('kalemba.progress')).toBe(stored);
  });
});
