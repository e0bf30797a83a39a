import { beforeEach, describe, expect, it } from 'vitest';
import { DAY_MS, dayKey, defaultProgress } from './progress';
import { createProgress, useProgress } from './progressStore';
import { forgetSharedStores } from './storage';

beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
});

const storedState = () => JSON.parse(localStorage.getItem('kalemba.progress')!);

describe('the progress store', () => {
  it('writes every part of an answer to storage at once', () => {
    const now = new Date(2025, 5, 2, 10).getTime();
    const progress = createProgress(() => now);
    progress.addXp(10);
    progress.recordAnswer('en', 'maison.house', true);
    progress.finishSession({ game: 'cartes', lang: 'en', score: 1, total: 1, xp: 20 });
    const today = dayKey(now);
    expect(storedState()).toEqual({
      xp: 10,
      streak: 1,
      bestStreak: 1,
      lastDay: today,
      xpByDay: { [today]: 10 },
      words: { 'en:maison.house': { box: 1, due: now + DAY_MS, seen: 1, correct: 1 } },
      sessions: [{ game: 'cartes', lang: 'en', score: 1, total: 1, xp: 20, at: now }],
    });
  });

  it('reads the day from its clock', () => {
    let now = new Date(2025, 5, 2, 10).getTime();
    const progress = createProgress(() => now);
    progress.addXp(250);
    expect([progress.todayXp, progress.streak, progress.level, progress.levelProgress]).toEqual([250, 1, 3, 0.5]);
    now += DAY_MS;
    expect([progress.todayXp, progress.streak]).toEqual([0, 1]);
    expect(progress.last7Days().slice(-2).map((d) => d.xp)).toEqual([250, 0]);
    now += DAY_MS;
    expect(progress.streak).toBe(0);
  });

  it('answers a new record for an unseen word and counts per language', () => {
    const progress = createProgress(() => 1000);
    for (let i = 0; i < 4; i++) progress.recordAnswer('it', 'casa', true);
    progress.recordAnswer('it', 'tavolo', false);
    expect(progress.wordProgress('en', 'casa')).toEqual({ box: 0, due: 0, seen: 0, correct: 0 });
    expect(progress.masteredIn('it', ['casa', 'tavolo'])).toBe(1);
    expect(progress.seenIn('it', ['casa', 'tavolo', 'sedia'])).toBe(2);
  });

  it('reset replaces the stored state by the default', () => {
    const progress = createProgress(() => 1000);
    progress.addXp(30);
    progress.recordAnswer('en', 'x', true);
    progress.reset();
    expect(progress.state).toEqual(defaultProgress());
    expect(storedState()).toEqual(defaultProgress());
    progress.addXp(5);
    expect(storedState().xp).toBe(5);
  });

  it('is one shared instance that a new read finds in storage', () => {
    const progress = useProgress();
    expect(useProgress()).toBe(progress);
    progress.addXp(40);
    forgetSharedStores();
    expect(useProgress().state.xp).toBe(40);
  });
});
