import { describe, expect, it } from 'vitest';
import type { Entry } from '@core/content';
import { seededRandom } from '@core/random';
import { createGameSession } from '../shell/gameSession';
import { judgeCard, reviewDeck, themeDeck } from './deck';

const word = (id: string): Entry => ({ id, theme: 't', en: id, fr: id, it: '', es: '', de: '' });
const words = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => word(`${prefix}${i}`));
const ids = (entries: readonly Entry[]) => entries.map((e) => e.id);

describe('themeDeck', () => {
  it('deals the new and due words first, each part shuffled, then fills up to 12', () => {
    const toReview = new Set(['new0', 'new1', 'new2', 'due0', 'due1']);
    const all = [...words('later', 30), ...words('new', 3), ...words('due', 2)];
    const deck = themeDeck(all, (e) => toReview.has(e.id), seededRandom(7));
    expect(deck).toHaveLength(12);
    expect(new Set(ids(deck.slice(0, 5)))).toEqual(toReview);
    expect(ids(deck.slice(5)).every((id) => id.startsWith('later'))).toBe(true);
    expect(new Set(ids(deck)).size).toBe(12);
    // The order comes from the random source: the same seed deals the same deck, another one not.
    expect(ids(themeDeck(all, (e) => toReview.has(e.id), seededRandom(7)))).toEqual(ids(deck));
    expect(ids(themeDeck(all, (e) => toReview.has(e.id), seededRandom(8)))).not.toEqual(ids(deck));
  });

  it.each([
    [5, 5],
    [40, 12],
    [0, 0],
  ])('a theme of %i words deals %i cards', (n, dealt) => {
    expect(themeDeck(words('w', n), () => false, seededRandom(1))).toHaveLength(dealt);
  });

  it('deals at most 30 due words for the review of the day', () => {
    const due = words('due', 45);
    const deck = reviewDeck(due, seededRandom(3));
    expect(deck).toHaveLength(30);
    expect(new Set(ids(deck)).size).toBe(30);
  });
});

describe('judgeCard', () => {
  it('puts a card not known back once: the last card comes again, then ends the deck', () => {
    const cards = words('c', 2);
    const putBack = new Set<string>();
    expect(judgeCard(cards, 0, putBack, true)).toEqual({ last: false });
    expect(judgeCard(cards, 1, putBack, false)).toEqual({ last: false });
    expect(ids(cards)).toEqual(['c0', 'c1', 'c1']);
    expect(judgeCard(cards, 2, putBack, false)).toEqual({ last: true });
    expect(ids(cards)).toEqual(['c0', 'c1', 'c1']);
  });

  it('a 12-card deck each judged unknown once then known: 24 answers, 12 right, 120 XP, no bonus', () => {
    let xp = 0;
    const session = createGameSession('cartes', {
      target: () => 'en',
      progress: { addXp: (n) => (xp += n), recordAnswer: () => undefined, finishSession: () => undefined },
      sounds: { play: () => undefined },
    });
    session.start();
    const cards = words('c', 12);
    const putBack = new Set<string>();
    for (let position = 0; ; position++) {
      const right = putBack.has(cards[position].id);
      session.answer(cards[position].id, right);
      if (judgeCard(cards, position, putBack, right).last) break;
    }
    session.finish();
    expect([session.correct, session.total, session.xpEarned, xp]).toEqual([12, 24, 120, 120]);
  });
});
