import { describe, expect, it } from 'vitest';
import type { Entry } from '@core/content';
import type { PlacementQuestion } from '@core/placement';
import type { Level } from '@core/themes';
import { createPlacementSession } from './placementSession';

const word = (id: string): Entry => ({ id, theme: 't', fr: id, en: id.toUpperCase(), it: '', es: '', de: '' });

/** Questions whose right choice is always the first; `sizes` gives each question's number of choices. */
function questions(levels: Level[], sizes: number[] = []): PlacementQuestion[] {
  return levels.map((level, i) => {
    const asked = word(`w${i}`);
    const others = Array.from({ length: (sizes[i] ?? 4) - 1 }, (_, k) => word(`w${i}d${k}`));
    return { level, word: asked, choices: [asked, ...others] };
  });
}

describe('a placement session', () => {
  it('answers each question once, goes on with Enter only once answered, and ignores missing choices', () => {
    const session = createPlacementSession(() => questions(['A1', 'A1', 'A2'], [4, 2, 4]));
    expect(session.press('1')).toBe(false); // nothing before the test starts
    session.begin();
    expect(session.phase.value).toBe('questions');

    expect(session.press('Enter')).toBe(false);
    expect(session.press('5')).toBe(false);
    expect(session.chosen.value).toBeNull();
    expect(session.press('2')).toBe(true); // a wrong choice
    expect(session.press('1')).toBe(false); // already answered
    session.choose(0);
    expect(session.answers.value.A1).toEqual([false]);
    expect([0, 1, 2, 3].map((p) => session.choiceState(p))).toEqual(['right', 'wrong', 'faded', 'faded']);

    expect(session.press('Enter')).toBe(true);
    expect(session.index.value).toBe(1);
    expect(session.progress.value).toBeCloseTo(1 / 3);
    expect(session.press('3')).toBe(false); // this question has two choices
    expect(session.press('1')).toBe(true);
    session.next();
    expect(session.isLast.value).toBe(true);
    session.choose(0);
    session.next();

    expect(session.phase.value).toBe('result');
    expect(session.answers.value).toMatchObject({ A1: [false, true], A2: [true] });
    expect(session.result.value).toMatchObject({ start: 'A1', skipped: [], perLevel: { A1: 1, A2: 1 } });
    expect(session.press('Enter')).toBe(false);
  });

  it('starting again builds new questions and forgets the answers', () => {
    let built = 0;
    const session = createPlacementSession(() => {
      built += 1;
      return questions(['A1', 'A1', 'A1']);
    });
    session.begin();
    for (let i = 0; i < 3; i++) {
      session.choose(0);
      session.next();
    }
    expect(session.result.value.start).toBe('A2');
    session.begin();
    expect(built).toBe(2);
    expect(session.phase.value).toBe('questions');
    expect(session.index.value).toBe(0);
    expect(session.chosen.value).toBeNull();
    expect(session.result.value).toMatchObject({ start: 'A1', perLevel: { A1: 0 } });
  });

  it('without any question the result follows at once', () => {
    const session = createPlacementSession(() => []);
    session.begin();
    expect(session.phase.value).toBe('result');
    expect(session.result.value.start).toBe('A1');
  });
});
