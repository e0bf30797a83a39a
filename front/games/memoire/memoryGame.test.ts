import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Entry } from '@core/content';
import { seededRandom } from '@core/random';
import { createGameSession } from '../shell/gameSession';
import { clockText, createMemoryGame, dealCards, type MemoryCard } from './memoryGame';

const word = (id: string): Entry => ({ id, theme: 't', en: `${id}-en`, fr: `${id}-fr`, it: '', es: '', de: '' });
const words = (n: number) => Array.from({ length: n }, (_, i) => word(`w${i}`));

function setup() {
  const records: Array<[string, boolean]> = [];
  const logged: unknown[] = [];
  const sounds: string[] = [];
  const spoken: string[] = [];
  let xp = 0;
  const session = createGameSession('memoire', {
    target: () => 'en',
    progress: {
      addXp: (n) => (xp += n),
      recordAnswer: (_lang, id, right) => records.push([id, right]),
      finishSession: (g) => logged.push(g),
    },
    sounds: { play: (name) => sounds.push(name) },
  });
  const game = createMemoryGame({
    session,
    flip: () => sounds.push('flip'),
    speak: (card) => spoken.push(card.text),
    random: seededRandom(5),
  });
  const uidOf = (wordId: string, side: 't' | 'n') => `${wordId}:${side}`;
  const play = (a: string, b: string) => {
    game.click(a);
    game.click(b);
  };
  return { game, session, records, logged, sounds, spoken, xp: () => xp, uidOf, play };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('dealing', () => {
  it('makes a target and a native card per word, shuffled together', () => {
    const cards = dealCards(words(6), 'fr', 'en', seededRandom(1));
    expect(cards).toHaveLength(12);
    const w3 = cards.filter((c) => c.wordId === 'w3');
    expect(w3.sort((a, b) => a.uid.localeCompare(b.uid))).toEqual<MemoryCard[]>([
      { uid: 'w3:n', wordId: 'w3', lang: 'native', text: 'w3-fr' },
      { uid: 'w3:t', wordId: 'w3', lang: 'target', text: 'w3-en' },
    ]);
    expect(cards.map((c) => c.uid)).not.toEqual(dealCards(words(6), 'fr', 'en', () => 0.999).map((c) => c.uid));
  });

  it('a deal starts everything from zero, the clock too, with a new session', () => {
    const { game, session, play } = setup();
    game.deal(words(6), 'fr', 'en');
    play('w0:t', 'w1:n');
    vi.advanceTimersByTime(5000);
    play('w0:n', 'w0:t');
    expect(game.state.elapsed).toBe(5);
    expect(session.total).toBe(1);
    game.deal(words(6), 'fr', 'en');
    expect(game.state).toMatchObject({ faceUp: [], matched: [], moves: 0, locked: false, elapsed: 0 });
    expect(session.total).toBe(0);
    vi.advanceTimersByTime(1000);
    expect(game.state.elapsed).toBe(1); // one clock only
    // The cards seen before the deal are unseen again: w1:n was seen, but not on this board.
    play('w1:t', 'w2:n');
    expect(session.total).toBe(0);
  });
});

describe('turning cards', () => {
  it('a pair of one word stays up and is right; the flip sound on each card; target cards are spoken', () => {
    const { game, records, sounds, spoken, play } = setup();
    game.deal(words(6), 'fr', 'en');
    play('w2:n', 'w2:t');
    expect(game.state.moves).toBe(1);
    expect(game.state.matched).toEqual(['w2']);
    expect(game.state.faceUp).toEqual([]);
    expect(records).toEqual([['w2', true]]);
    expect(sounds).toEqual(['flip', 'flip', 'correct']);
    expect(spoken).toEqual(['w2-en']);
    expect(game.progress).toBeCloseTo(1 / 6);
  });

  it('a mismatch locks the board for 900 ms, then both turn back; turning unseen cards is no miss', () => {
    const { game, records, play } = setup();
    game.deal(words(6), 'fr', 'en');
    play('w0:t', 'w1:n');
    expect(records).toEqual([]);
    expect(game.state.locked).toBe(true);
    // A third card during the lock is ignored.
    game.click('w3:t');
    expect(game.state.faceUp).toEqual(['w0:t', 'w1:n']);
    vi.advanceTimersByTime(899);
    expect(game.state.faceUp).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(game.state).toMatchObject({ faceUp: [], locked: false, moves: 1 });
    game.click('w3:t');
    expect(game.state.faceUp).toEqual(['w3:t']);
  });

  it.each([
    // [earlier moves, the mismatch, the word missed or none]
    ['the first card\'s partner was seen: its word is missed', [['w1:n', 'w2:n']], ['w1:t', 'w3:n'], 'w1'],
    ['only the second card\'s partner was seen: no miss', [['w3:t', 'w2:n']], ['w1:t', 'w3:n'], null],
    ['the first card itself was seen, not its partner: no miss', [['w1:t', 'w2:n']], ['w1:t', 'w3:n'], null],
    ['both partners seen: the first card\'s word only', [['w1:n', 'w3:t']], ['w1:t', 'w3:n'], 'w1'],
  ] as const)('%s', (_, earlier, [a, b], missed) => {
    const { game, records, play } = setup();
    game.deal(words(6), 'fr', 'en');
    for (const [x, y] of earlier) {
      play(x, y);
      vi.advanceTimersByTime(900);
    }
    expect(records).toEqual([]);
    play(a, b);
    expect(records).toEqual(missed ? [[missed, false]] : []);
  });

  it('the card already up, or a matched card, does nothing and is not a move', () => {
    const { game, sounds, play } = setup();
    game.deal(words(6), 'fr', 'en');
    play('w4:t', 'w4:n');
    game.click('w0:n');
    game.click('w0:n');
    game.click('w4:t');
    expect(game.state.faceUp).toEqual(['w0:n']);
    expect(game.state.moves).toBe(1);
    expect(sounds.filter((s) => s === 'flip')).toHaveLength(3);
  });
});

describe('the end', () => {
  it('six pairs in six moves: the clock stops, finish 700 ms later, 6 / 6 and 70 XP', () => {
    const { game, session, logged, xp, play } = setup();
    game.deal(words(6), 'fr', 'en');
    vi.advanceTimersByTime(3000);
    for (let i = 0; i < 6; i++) play(`w${i}:t`, `w${i}:n`);
    expect(game.progress).toBe(1);
    expect(session.finished).toBe(false);
    vi.advanceTimersByTime(699);
    expect(session.finished).toBe(false);
    vi.advanceTimersByTime(1);
    expect(session.finished).toBe(true);
    expect(logged).toEqual([{ game: 'memoire', lang: 'en', score: 6, total: 6, xp: 70 }]);
    expect(xp()).toBe(70);
    vi.advanceTimersByTime(10_000);
    expect(game.state.elapsed).toBe(3);
  });

  it('six pairs in ten moves, three of them misses of seen cards: 6 / 9 and 60 XP, no bonus', () => {
    const { game, session, records, xp, play } = setup();
    game.deal(words(6), 'fr', 'en');
    for (let i = 0; i < 4; i++) {
      play(`w${i}:t`, `w${i + 1}:n`);
      vi.advanceTimersByTime(900);
    }
    for (let i = 0; i < 6; i++) play(`w${i}:t`, `w${i}:n`);
    vi.advanceTimersByTime(700);
    expect(game.state.moves).toBe(10);
    expect([session.correct, session.total, session.xpEarned, xp()]).toEqual([6, 9, 60, 60]);
    expect(records.filter(([, right]) => !right).map(([id]) => id)).toEqual(['w1', 'w2', 'w3']);
  });

  it('a game without a slip, unseen cards turned in between: 6 / 6, the bonus, no word missed', () => {
    const { game, session, records, xp, play } = setup();
    game.deal(words(6), 'fr', 'en');
    // Each discovery move shows two new cards; every pair is taken as soon as both were seen.
    play('w0:t', 'w1:t');
    vi.advanceTimersByTime(900);
    play('w2:t', 'w0:n'); // w0:n turns up as a second card: its partner w0:t was seen, but it is not first
    vi.advanceTimersByTime(900);
    play('w0:t', 'w0:n');
    play('w1:n', 'w1:t');
    play('w3:t', 'w4:t');
    vi.advanceTimersByTime(900);
    for (const w of ['w2', 'w3', 'w4', 'w5']) play(`${w}:n`, `${w}:t`);
    vi.advanceTimersByTime(700);
    expect(game.state.moves).toBe(9);
    expect([session.correct, session.total, session.xpEarned, xp()]).toEqual([6, 6, 70, 70]);
    expect(records.every(([, right]) => right)).toBe(true);
  });

  it('four words deal eight cards and the session ends after the fourth pair', () => {
    const { game, session, play } = setup();
    game.deal(words(4), 'fr', 'en');
    expect(game.state.cards).toHaveLength(8);
    expect(game.pairs).toBe(4);
    for (let i = 0; i < 4; i++) play(`w${i}:n`, `w${i}:t`);
    vi.advanceTimersByTime(700);
    expect(session.finished).toBe(true);
    expect([session.correct, session.total]).toEqual([4, 4]);
  });

  it('no words: an empty board whose clock runs and which never ends', () => {
    const { game, session } = setup();
    game.deal([], 'fr', 'en');
    vi.advanceTimersByTime(4000);
    expect(game.state.elapsed).toBe(4);
    expect(game.progress).toBe(0);
    expect(session.finished).toBe(false);
  });

  it('leaving stops the clock and the pending end', () => {
    const { game, session, play } = setup();
    game.deal(words(1), 'fr', 'en');
    play('w0:t', 'w0:n');
    game.stop();
    vi.advanceTimersByTime(5000);
    expect(session.finished).toBe(false);
    expect(game.state.elapsed).toBe(0);
  });
});

it.each([
  [0, '0:00'],
  [7, '0:07'],
  [75, '1:15'],
  [90, '1:30'],
  [600, '10:00'],
])('%i seconds read %s', (s, text) => {
  expect(clockText(s)).toBe(text);
});
