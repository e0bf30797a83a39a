// The rules of the grammar game around the bank: which topics the target language offers,
// which one is current, the ten questions of a game and the keyboard.
import { shuffle, type RandomSource } from '@core/random';
import type { GrammarQuestion, GrammarTopic } from './bank';

export const QUESTIONS_PER_GAME = 10;
/** The topic of a learner without a usable choice. */
export const FALLBACK_TOPIC = 'articles';

/** The questions of one topic in one language, in bank order. */
export function questionsOf(bank: readonly GrammarQuestion[], topic: string, lang: string): GrammarQuestion[] {
  return bank.filter((question) => question.topic === topic && question.lang === lang);
}

/** The topics with at least one question in `lang`, in topic order, with their counts. */
export function availableTopics(
  topics: readonly GrammarTopic[],
  bank: readonly GrammarQuestion[],
  lang: string,
): Array<{ topic: GrammarTopic; count: number }> {
  return topics
    .map((topic) => ({ topic, count: questionsOf(bank, topic.id, lang).length }))
    .filter((entry) => entry.count > 0);
}

/** The stored topic when it is offered, else the first offered one, else the fallback. */
export function currentTopic(stored: string, available: readonly string[]): string {
  if (available.includes(stored)) return stored;
  return available[0] ?? FALLBACK_TOPIC;
}

/** The questions of one game: the topic's questions shuffled, ten at most. */
export function dealGame(questions: readonly GrammarQuestion[], random?: RandomSource): GrammarQuestion[] {
  return shuffle(questions, random).slice(0, QUESTIONS_PER_GAME);
}

export type KeyAction = { kind: 'next' } | { kind: 'choose'; index: number };

/** What a key does: Enter goes on once answered, "1" to "4" pick a shown choice. */
export function keyAction(key: string, choiceCount: number, answered: boolean): KeyAction | null {
  if (key === 'Enter') return answered ? { kind: 'next' } : null;
  if (/^[1-4]$/.test(key)) {
    const index = Number(key) - 1;
    return index < choiceCount ? { kind: 'choose', index } : null;
  }
  return null;
}
