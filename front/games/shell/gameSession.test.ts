import { describe, expect, it } from 'vitest';
import * as rules from '@core/progress';
import { createGameSession } from './gameSession';
import type { SoundName } from './soundEffects';
import { summaryHeadingKey, summaryPercent } from './summary';

const NOW = new Date(2025, 4, 12, 10).getTime();

/** A session on a real progress state, with a target language that the test can change. */
function setup(game = 'cartes') {
  const state = rules.defaultProgress();
  const played: SoundName[] = [];
  let target = 'en';
  const session = createGameSession(game, {
    target: () => target,
    progress: {
      addXp: (n) => rules.addXp(state, n, NOW),
      recordAnswer: (lang, id, right) => rules.recordAnswer(state, lang, id, right, NOW),
      finishSession: (g) => rules.finishSession(state, g, NOW),
    },
    sounds: { play: (name) => played.push(name) },
  });
  return { state, played, session, setTarget: (code: string) => (target = code) };
}

describe('GameSession scoring', () => {
  it.each([
    { right: 8, total: 10, xp: 90 },
    { right: 7, total: 10, xp: 70 },
    { right: 10, total: 10, xp: 110 },
    { right: 0, total: 0, xp: 0 },
  ])('$right right of $total earn $xp XP', ({ right, total, xp }) => {
    const { state, session } = setup();
    session.start();
    for (let i = 0; i < total; i++) session.answer(`w.${i}`, i < right);
    expect(state.xp).toBe(right * 10);
    session.finish();
    expect(session.xpEarned).toBe(xp);
    expect(state.xp).toBe(xp);
    expect(state.sessions).toEqual([{ game: 'cartes', lang: 'en', score: right, total, xp, at: NOW }]);
  });

  it('moves review records, plays the answer sounds and keeps items without id out of the records', () => {
    const { state, played, session } = setup('traduction');
    session.start();
    session.answer('maison.house', true);
    session.answer('maison.door', false);
    session.answer(null, true);
    expect(Object.keys(state.words).sort()).toEqual(['en:maison.door', 'en:maison.house']);
    expect(state.words['en:maison.house'].box).toBe(1);
    expect(state.words['en:maison.door']).toMatchObject({ box: 0, seen: 1, correct: 0 });
    expect(played).toEqual(['correct', 'wrong', 'correct']);
    expect([session.correct, session.total, session.xpEarned]).toEqual([2, 3, 20]);
  });

  it('finishes once: one bonus, one win, one log', () => {
    const { state, played, session } = setup();
    session.start();
    session.answer('a', true);
    session.finish();
    session.finish();
    expect(played.filter((s) => s === 'win')).toHaveLength(1);
    expect(state.sessions).toHaveLength(1);
    expect(state.xp).toBe(20);
    expect(session.finished).toBe(true);
  });

  it('keeps the target language of its start for records and log, and start resets everything', () => {
    const { state, session, setTarget } = setup();
    session.start();
    session.answer('a', true);
    setTarget('fr');
    session.answer('b', false);
    session.finish();
    expect(Object.keys(state.words).sort()).toEqual(['en:a', 'en:b']);
    expect(state.sessions[0].lang).toBe('en');

    session.start();
    expect([session.correct, session.total, session.xpEarned, session.finished, session.language]).toEqual([0, 0, 0, false, 'fr']);
    session.answer('a', true);
    expect(state.words['fr:a'].box).toBe(1);
  });
});

describe('summary', () => {
  it.each([
    [17, 19, 89, 'shell.good'],
    [7, 8, 88, 'shell.good'],
    [9, 10, 90, 'shell.great'],
    [6, 8, 75, 'shell.good'],
    [12, 24, 50, 'shell.start'],
    [2, 5, 40, 'shell.start'],
    [1, 3, 33, 'shell.courage'],
    [0, 0, 0, 'shell.courage'],
    [1, 8, 13, 'shell.courage'],
  ])('%i of %i → %i %% and %s', (correct, total, pct, heading) => {
    expect(summaryPercent(correct, total)).toBe(pct);
    expect(summaryHeadingKey(summaryPercent(correct, total))).toBe(heading);
  });
});
