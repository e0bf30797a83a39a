import { describe, expect, it } from 'vitest';
import * as rules from '@core/progress';
import type { Entry } from '@core/content';
import { createGameSession } from './gameSession';
import { entriesById, practiceIds, practiceRoute, type MissedItem } from './missed';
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
    { right: 0, total: 3, xp: 0 },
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

  it('logs no session and plays no win when nothing was answered (every item skipped)', () => {
    const { state, played, session } = setup('production');
    session.start();
    session.finish();
    expect(session.finished).toBe(true);
    expect([state.sessions, state.xp, played]).toEqual([[], 0, []]);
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

const entry = (id: string, theme: string, en: string, fr: string): Entry => ({ id, theme, en, fr, it: '', es: '', de: '' });
const WORDS = [entry('maison.house', 'maison', 'house', 'la maison'), entry('maison.door', 'maison', 'door', 'la porte')];
const LIST_ROW = entry('k3x9ab1234.r2', 'mes:k3x9ab1234', 'cat', 'le chat');

describe('misses of a session', () => {
  function missSetup(speaks = true) {
    let target = 'en';
    const pool = (theme: string) => (theme === 'maison' ? WORDS : theme === 'mes:k3x9ab1234' ? [LIST_ROW] : []);
    const session = createGameSession('cartes', {
      target: () => target,
      native: () => (target === 'en' ? 'fr' : 'en'),
      progress: { addXp: () => undefined, recordAnswer: () => undefined, finishSession: () => undefined },
      sounds: { play: () => undefined },
      findWord: (id) => entriesById([id], pool)[0],
      speaks,
    });
    return { session, swap: () => (target = 'fr') };
  }

  it('lists each wrong item once, in the pair of the start, words found by id and others as given', () => {
    const { session, swap } = missSetup();
    session.start();
    session.answer('maison.house', true);
    session.answer('maison.door', false);
    swap(); // the pair changes mid-session: the list keeps the session's pair
    session.answer('maison.door', false);
    session.answer('k3x9ab1234.r2', false);
    session.answer(null, false, entry('bases.2', 'bases', 'Thank you.', 'Merci.'));
    session.answer('gone.word', false); // an id that names no usable word is not listed
    const question: MissedItem = { id: 'q1', kind: 'question', target: 'the cat', native: '', speakable: false };
    session.answer(null, false, question);
    expect(session.missed).toEqual([
      { id: 'maison.door', kind: 'word', target: 'door', native: 'la porte', speakable: true },
      { id: 'k3x9ab1234.r2', kind: 'word', target: 'cat', native: 'le chat', speakable: false },
      { id: 'bases.2', kind: 'sentence', target: 'Thank you.', native: 'Merci.', speakable: true },
      question,
    ]);
    session.start();
    expect(session.missed).toEqual([]);
  });

  it('lists nothing after a perfect session, and no listen button for a silent game', () => {
    const perfect = missSetup().session;
    perfect.start();
    for (const w of WORDS) perfect.answer(w.id, true);
    expect(perfect.missed).toEqual([]);
    const silent = missSetup(false).session;
    silent.start();
    silent.answer('maison.house', false);
    expect(silent.missed[0].speakable).toBe(false);
  });

  it('leads words to flash cards and sentences to the translation game, through the query', () => {
    const word: MissedItem = { id: 'maison.door', kind: 'word', target: 'door', native: 'la porte', speakable: true };
    const sentence: MissedItem = { ...word, id: 'bases.2', kind: 'sentence' };
    const question: MissedItem = { ...word, id: 'q1', kind: 'question' };
    expect(practiceRoute([word, { ...word, id: 'k3x9ab1234.r2' }])).toEqual({ path: '/jeux/cartes', query: { mots: 'maison.door,k3x9ab1234.r2' } });
    expect(practiceRoute([sentence])).toEqual({ path: '/jeux/traduction', query: { phrases: 'bases.2' } });
    expect(practiceRoute([question])).toBeNull();
    expect(practiceRoute([])).toBeNull();
    expect(practiceIds('maison.door,,maison.door, k3x9ab1234.r2')).toEqual(['maison.door', 'k3x9ab1234.r2']);
    expect([practiceIds(undefined), practiceIds(['a.b', 'c.d'])]).toEqual([[], ['a.b']]);
    const pool = (theme: string) => (theme === 'maison' ? WORDS : theme === 'mes:k3x9ab1234' ? [LIST_ROW] : []);
    expect(entriesById(['k3x9ab1234.r2', 'nowhere', 'maison.house', 'maison.gone'], pool).map((e) => e.id)).toEqual([
      'k3x9ab1234.r2',
      'maison.house',
    ]);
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
