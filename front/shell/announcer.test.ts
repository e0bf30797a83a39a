import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ANSWER_MARK, announce, announcements, withAnswer } from './announcer';

const said = () => announcements.value.map((message) => message.map((p) => (p.lang ? `[${p.lang}]${p.text}` : p.text)).join(''));

// Each test starts long after the last one: nothing said before counts as just cut off.
let clock = 0;
beforeEach(() => {
  vi.useFakeTimers();
  clock += 100_000;
  vi.setSystemTime(clock);
  announcements.value = [];
});
afterEach(() => {
  vi.runAllTimers();
  vi.useRealTimers();
});

describe('the live region', () => {
  it('empties itself, then says a message a moment later; the same message again is said again', () => {
    announce('  Bonne   réponse ');
    expect(said()).toEqual([]);
    vi.advanceTimersByTime(60);
    expect(said()).toEqual(['Bonne réponse']);
    announce('Bonne réponse');
    expect(said()).toEqual([]);
    vi.advanceTimersByTime(60);
    expect(said()).toEqual(['Bonne réponse']);
  });

  it('reads a level reached after the verdict that brought it, in whichever order they come', () => {
    // The level first (it follows the XP at once), the verdict a moment later.
    announce('Niveau 2 !', { queue: true });
    announce('Parfait !');
    vi.advanceTimersByTime(60);
    expect(said()).toEqual(['Parfait !', 'Niveau 2 !']);
    vi.advanceTimersByTime(2000);
    // The verdict first: the level is added after it, not over it.
    announce('Bonne réponse');
    vi.advanceTimersByTime(60);
    announce('Niveau 3 !', { queue: true });
    vi.advanceTimersByTime(60);
    expect(said()).toEqual(['Bonne réponse', 'Niveau 3 !']);
    // A verdict coming just after a level that was already said keeps it, after itself.
    vi.advanceTimersByTime(300);
    announce('Mauvaise réponse');
    vi.advanceTimersByTime(60);
    expect(said()).toEqual(['Mauvaise réponse', 'Niveau 3 !']);
    // Later on, a new verdict stands alone.
    vi.advanceTimersByTime(2000);
    announce('Bonne réponse');
    vi.advanceTimersByTime(60);
    expect(said()).toEqual(['Bonne réponse']);
  });

  it('keeps the language of the answer inside a message, with single spaces', () => {
    const template = `Bonne réponse\u00a0: ${ANSWER_MARK}`;
    announce(withAnswer(template, [{ text: ' the  cat ', lang: 'en' }, { text: ' = le chat' }]));
    vi.advanceTimersByTime(60);
    expect(said()).toEqual(['Bonne réponse : [en]the cat = le chat']);
    expect(withAnswer('no mark here', [{ text: 'x', lang: 'en' }])).toEqual([{ text: 'no mark here' }]);
  });
});
