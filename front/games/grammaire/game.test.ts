import { describe, expect, it } from 'vitest';
import { seededRandom } from '@core/random';
import { buildBank, grammarTopics } from './bank';
import { availableTopics, currentTopic, dealGame, keyAction, questionsOf } from './game';

const bank = buildBank();

describe('topics of the target language', () => {
  it('lists the topics with questions in the language, with their counts, in topic order', () => {
    const offered = availableTopics(grammarTopics, bank, 'en');
    expect(offered.map(({ topic, count }) => [topic.id, count])).toEqual([
      ['articles', 12], ['pluriel', 10], ['conjugaison', 10], ['negation', 8], ['passe', 8], ['comparatifs', 8],
    ]);
    const onlyArticles = bank.filter((q) => q.topic === 'articles');
    expect(availableTopics(grammarTopics, onlyArticles, 'de').map(({ topic }) => topic.id)).toEqual(['articles']);
    expect(availableTopics(grammarTopics, [], 'de')).toEqual([]);
  });

  it.each([
    ['negation', ['articles', 'pluriel', 'negation'], 'negation'],
    ['passe', ['articles', 'pluriel'], 'articles'],
    ['passe', ['pluriel'], 'pluriel'],
    ['pluriel', [], 'articles'],
    ['', ['pluriel', 'articles'], 'pluriel'],
  ])('stored %j among %j plays %j', (stored, available, expected) => {
    expect(currentTopic(stored, available)).toBe(expected);
  });
});

describe('dealing a game', () => {
  it('takes ten questions of the topic, shuffled, or all of them when fewer', () => {
    const english = questionsOf(bank, 'articles', 'en');
    expect(english.map((q) => q.id)).toEqual(bank.filter((q) => q.topic === 'articles' && q.lang === 'en').map((q) => q.id));
    const game = dealGame(english, seededRandom(7));
    expect(game).toHaveLength(10);
    expect(new Set(game.map((q) => q.id)).size).toBe(10);
    expect(game.every((q) => english.includes(q))).toBe(true);
    expect(game.map((q) => q.id)).not.toEqual(english.slice(0, 10).map((q) => q.id));

    const negation = questionsOf(bank, 'negation', 'it');
    expect(dealGame(negation, seededRandom(7))).toHaveLength(8);
    expect(dealGame([], seededRandom(7))).toEqual([]);
  });
});

describe('keys', () => {
  it.each([
    ['1', 2, false, { kind: 'choose', index: 0 }],
    ['2', 2, false, { kind: 'choose', index: 1 }],
    ['3', 2, false, null],
    ['4', 3, false, null],
    ['4', 4, false, { kind: 'choose', index: 3 }],
    ['5', 4, false, null],
    ['0', 4, false, null],
    ['Enter', 4, false, null],
    ['Enter', 4, true, { kind: 'next' }],
    ['a', 4, false, null],
  ])('%j with %i choices (answered: %s)', (key, count, answered, expected) => {
    expect(keyAction(key, count, answered)).toEqual(expected);
  });
});
