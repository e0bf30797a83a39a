// The rules of the memory game: six words give twelve face-down cards (each word's target and
// native text); two cards are turned per move; a pair of the same word stays up, two different
// ones turn back after 900 ms. A move counter and a one-second clock run until the last pair.
// Turning unknown cards is how the board is discovered: a mismatch is a miss only when the
// first card's partner had already been seen.
import { reactive } from 'vue';
import type { Entry } from '@core/content';
import { defaultRandom, shuffle, type RandomSource } from '@core/random';

/** Words dealt per session, at most. */
export const PAIRS = 6;
/** Milliseconds a mismatched pair stays face up. */
export const TURN_BACK_DELAY = 900;
/** Milliseconds between the last pair found and the end of the session. */
export const END_DELAY = 700;
/** Milliseconds between two ticks of the clock. */
export const CLOCK_TICK = 1000;

export interface MemoryCard {
  /** The word's id followed by ":t" (target card) or ":n" (native card). */
  uid: string;
  wordId: string;
  lang: 'target' | 'native';
  text: string;
}

export interface MemoryState {
  cards: MemoryCard[];
  /** Cards turned in the current move and not matched: at most two uids. */
  faceUp: string[];
  matched: string[];
  moves: number;
  /** A mismatched pair is being shown. */
  locked: boolean;
  elapsed: number;
}

export interface MemoryDeps {
  session: {
    start(): void;
    answer(itemId: string, right: boolean): void;
    finish(): void;
  };
  /** A card is turned face up (the flip sound). */
  flip(): void;
  /** A target-language card is turned face up. */
  speak(card: MemoryCard): void;
  random?: RandomSource;
}

/** Two cards per word, all shuffled together. */
export function dealCards(
  words: readonly Entry[],
  native: string,
  target: string,
  random: RandomSource = defaultRandom,
): MemoryCard[] {
  const cards = words.flatMap((w): MemoryCard[] => [
    { uid: `${w.id}:t`, wordId: w.id, lang: 'target', text: w[target as keyof Entry] },
    { uid: `${w.id}:n`, wordId: w.id, lang: 'native', text: w[native as keyof Entry] },
  ]);
  return shuffle(cards, random);
}

/** The uid of the other card of the same word. */
export function partnerOf(card: MemoryCard): string {
  return `${card.wordId}:${card.lang === 'target' ? 'n' : 't'}`;
}

/** Whole minutes, ":", the remaining seconds on two digits: 0:07, 1:15. */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export interface MemoryGame {
  readonly state: MemoryState;
  /** Number of pairs dealt. */
  readonly pairs: number;
  /** Matched pairs divided by pairs dealt, 0 with nothing dealt. */
  readonly progress: number;
  isUp(card: MemoryCard): boolean;
  isMatched(card: MemoryCard): boolean;
  /** A new board from these words (already picked), the clock from 0, a new session. */
  deal(words: readonly Entry[], native: string, target: string): void;
  click(uid: string): void;
  /** Stops the clock and every pending step (the page is left). */
  stop(): void;
}

export function createMemoryGame(deps: MemoryDeps): MemoryGame {
  const state = reactive<MemoryState>({ cards: [], faceUp: [], matched: [], moves: 0, locked: false, elapsed: 0 });
  let clock: ReturnType<typeof setInterval> | null = null;
  // Every card turned face up since the deal.
  let seen = new Set<string>();
  const pending = new Set<ReturnType<typeof setTimeout>>();

  function after(ms: number, action: () => void) {
    const id = setTimeout(() => {
      pending.delete(id);
      action();
    }, ms);
    pending.add(id);
  }

  function stopClock() {
    if (clock !== null) clearInterval(clock);
    clock = null;
  }

  function stop() {
    stopClock();
    for (const id of pending) clearTimeout(id);
    pending.clear();
  }

  const pairs = () => state.cards.length / 2;

  return {
    state,
    get pairs() {
      return pairs();
    },
    get progress() {
      return pairs() > 0 ? state.matched.length / pairs() : 0;
    },
    isUp: (card) => state.faceUp.includes(card.uid) || state.matched.includes(card.wordId),
    isMatched: (card) => state.matched.includes(card.wordId),
    deal(words, native, target) {
      stop();
      state.cards = dealCards(words, native, target, deps.random);
      seen = new Set();
      state.faceUp = [];
      state.matched = [];
      state.moves = 0;
      state.elapsed = 0;
      state.locked = false;
      clock = setInterval(() => (state.elapsed += 1), CLOCK_TICK);
      deps.session.start();
    },
    click(uid) {
      const card = state.cards.find((c) => c.uid === uid);
      if (!card || state.locked || state.faceUp.includes(uid) || state.matched.includes(card.wordId)) return;
      deps.flip();
      seen.add(uid);
      state.faceUp.push(uid);
      if (card.lang === 'target') deps.speak(card);
      if (state.faceUp.length < 2) return;

      state.moves += 1;
      const [first, second] = state.faceUp.map((u) => state.cards.find((c) => c.uid === u)!);
      if (first.wordId === second.wordId) {
        state.matched.push(first.wordId);
        state.faceUp = [];
        deps.session.answer(first.wordId, true);
        if (state.matched.length === pairs()) {
          stopClock();
          after(END_DELAY, () => deps.session.finish());
        }
        return;
      }
      // Only the word of the first card turned can be missed, and only when its partner had
      // been seen: the other card of this move is not it, so it was seen in an earlier move.
      if (seen.has(partnerOf(first))) deps.session.answer(first.wordId, false);
      state.locked = true;
      after(TURN_BACK_DELAY, () => {
        state.faceUp = [];
        state.locked = false;
      });
    },
    stop,
  };
}
