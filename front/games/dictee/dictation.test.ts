import { describe, expect, it } from 'vitest';
import type { Entry } from '@core/content';
import { seededRandom } from '@core/random';
import { createGameSession } from '../shell/gameSession';
import { createDictation, markedAnswer } from './dictation';

const sentence = (id: string, en: string, de = '', fr = `${id} fr`): Entry => ({ id, theme: 'bases', en, fr, it: '', es: '', de });
const anna = sentence('anna', 'My name is Anna.', 'Ich heiße Anna.', "Je m'appelle Anna.");
const many = (n: number) => Array.from({ length: n }, (_, i) => sentence(`s${i}`, `Sentence number ${i}.`));

function setup(target = 'en') {
  const spoken: Array<[string, boolean]> = [];
  const logged: unknown[] = [];
  const session = createGameSession('dictee', {
    target: () => target,
    progress: { addXp: () => undefined, recordAnswer: () => expect.fail('sentences have no record'), finishSession: (g) => logged.push(g) },
    sounds: { play: () => undefined },
  });
  const dictation = createDictation({
    session,
    speak: (text, slow) => spoken.push([text, slow]),
    target: () => target,
    native: () => 'fr',
    random: seededRandom(3),
  });
  return { dictation, session, spoken, logged };
}

describe('grading a written sentence', () => {
  it.each([
    ['en', 'my name is anna', 'exact'],
    ['en', '  My   name is Anna!! ', 'exact'],
    ['de', 'Ich heisse Anna', 'accents'],
    ['de', 'ich heiße anna', 'exact'],
    ['en', 'My name is Ana.', 'wrong'],
  ])('%s "%s" is %s', (target, typed, verdict) => {
    const { dictation, session } = setup(target);
    dictation.deal([anna]);
    dictation.state.typed = typed;
    dictation.check();
    expect(dictation.state.verdict).toBe(verdict);
    expect(session.correct).toBe(verdict === 'wrong' ? 0 : 1);
    expect(session.total).toBe(1);
  });

  it('a misspelt word alone is marked, the others are kept in the learner order', () => {
    expect(markedAnswer('my nmae is anna', 'My name is Anna.', 'en')).toEqual([
      { word: 'my', ok: true },
      { word: 'nmae', ok: false },
      { word: 'is', ok: true },
      { word: 'anna', ok: true },
    ]);
  });
});

describe('a session', () => {
  it('deals six of a larger theme, or all of a smaller one, and says each sentence when it comes up', () => {
    const { dictation, spoken } = setup();
    dictation.deal(many(10));
    expect(dictation.state.sentences).toHaveLength(6);
    expect(new Set(dictation.state.sentences.map((s) => s.id)).size).toBe(6);
    expect(spoken).toEqual([[dictation.expected, false]]);
    dictation.deal(many(3));
    expect(dictation.state.sentences.map((s) => s.id).sort()).toEqual(['s0', 's1', 's2']);
  });

  it('blank text or a second check does nothing; nothing is said after checking', () => {
    const { dictation, session, spoken } = setup();
    dictation.deal([anna, ...many(2)]);
    dictation.state.typed = '   ';
    expect(dictation.canCheck).toBe(false);
    dictation.check();
    dictation.next();
    expect([session.total, dictation.state.verdict, dictation.state.position]).toEqual([0, null, 0]);
    dictation.state.typed = 'x';
    dictation.check();
    dictation.check();
    expect(session.total).toBe(1);
    expect(spoken).toHaveLength(1);
  });

  it('the hint opens before or after checking, never changes the verdict, and hides on the next sentence', () => {
    const { dictation, session } = setup();
    dictation.deal(many(2));
    dictation.toggleHint();
    expect(dictation.state.hintShown).toBe(true);
    expect(dictation.translation).toBe(`${dictation.current!.id} fr`);
    dictation.state.typed = dictation.expected;
    dictation.check();
    dictation.toggleHint();
    dictation.toggleHint();
    expect([dictation.state.verdict, session.correct, session.total]).toEqual(['exact', 1, 1]);
    dictation.next();
    expect(dictation.state).toMatchObject({ position: 1, typed: '', verdict: null, hintShown: false });
  });

  it('six right sentences: 6 / 6 with the bonus, finished after "next" on the last one; the listen buttons', () => {
    const { dictation, session, spoken, logged } = setup();
    dictation.deal(many(8));
    for (let i = 0; i < 6; i++) {
      expect(dictation.progress).toBeCloseTo(i / 6);
      dictation.listen(true);
      dictation.state.typed = dictation.expected.toLowerCase().replace('.', '');
      dictation.check();
      expect(session.finished).toBe(false);
      dictation.next();
    }
    expect(session.finished).toBe(true);
    expect(logged).toEqual([{ game: 'dictee', lang: 'en', score: 6, total: 6, xp: 70 }]);
    // Six sentences said when they came up, and six slow repeats.
    expect(spoken.filter(([, slow]) => !slow)).toHaveLength(6);
    expect(spoken.filter(([, slow]) => slow)).toHaveLength(6);
  });

  it('a theme without sentences deals nothing and never ends', () => {
    const { dictation, session, spoken } = setup();
    dictation.deal([]);
    dictation.state.typed = 'anything';
    dictation.check();
    dictation.next();
    dictation.listen();
    expect([session.total, session.finished, spoken.length, dictation.progress]).toEqual([0, false, 0, 0]);
  });
});
