// The flash-card deck: which words are dealt and in what order, and the one second chance a
// card gets when the learner did not know it.
import type { Entry } from '@core/content';
import { shuffle, type RandomSource } from '@core/random';

export const THEME_DECK_SIZE = 12;
export const REVIEW_DECK_SIZE = 30;
/** Milliseconds between a judgement and the next card. */
export const NEXT_CARD_DELAY = 250;

/**
 * A theme's deck: the words to review (new or due) first, then the others, each part in its
 * own random order, at most 12 cards.
 */
export function themeDeck(words: readonly Entry[], toReview: (entry: Entry) => boolean, random?: RandomSource): Entry[] {
  const first = words.filter(toReview);
  const rest = words.filter((entry) => !toReview(entry));
  return [...shuffle(first, random), ...shuffle(rest, random)].slice(0, THEME_DECK_SIZE);
}

/** The review of the day: the due words of every theme in random order, at most 30. */
export function reviewDeck(dueWords: readonly Entry[], random?: RandomSource): Entry[] {
  return shuffle(dueWords, random).slice(0, REVIEW_DECK_SIZE);
}

/**
 * Applies a judgement of the card at `position`: a card not known goes once more to the end of
 * the deck, the first time only. Tells whether that card was the last one to judge.
 */
export function judgeCard(cards: Entry[], position: number, putBack: Set<string>, right: boolean): { last: boolean } {
  const card = cards[position];
  if (!right && card && !putBack.has(card.id)) {
    putBack.add(card.id);
    cards.push(card);
  }
  return { last: position >= cards.length - 1 };
}
