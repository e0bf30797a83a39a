// The memory game played with the mouse in the built front end (a version that offers it), with
// a fixed random source, a recording synthesiser and audio context, and a controlled clock:
// the cards dealt, the flip sound and the words spoken, a mismatch shown for 900 ms, the moves,
// pairs and clock, the end 700 ms after the last pair, the summary, replay and new deals.
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** Before the page's scripts: the pair, a seeded Math.random, a synthesiser and an audio context that record. */
const init = {
  content: `(() => {
    localStorage.setItem('kalemba.native', 'fr');
    localStorage.setItem('kalemba.target', 'en');
    let state = 20240611;
    Math.random = () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let x = state;
      x = Math.imul(x ^ (x >>> 15), x | 1);
      x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
      return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
    };
    window.__spoken = [];
    speechSynthesis.cancel = () => {};
    speechSynthesis.speak = (u) => {
      window.__spoken.push({ text: u.text, lang: u.lang });
      setTimeout(() => u.onend && u.onend(), 40);
    };
    window.__tones = [];
    class RecordingContext {
      constructor() { this.currentTime = 0; this.state = 'running'; this.destination = {}; }
      createOscillator() {
        const osc = { type: 'sine', connect() {}, start() {}, stop() {},
          frequency: { setValueAtTime: (f) => window.__tones.push(osc.type + ':' + f) } };
        return osc;
      }
      createGain() { return { connect() {}, gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} } }; }
      resume() { return Promise.resolve(); }
    }
    window.AudioContext = RecordingContext;
  })();`,
};

const FLIP = 'triangle:520';
const WRONG = ['sawtooth:220', 'sawtooth:170'];
const RIGHT = ['sine:660', 'sine:880'];

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const card = (uid) => `[data-test=card][data-uid="${uid}"]`;
const text = async (page, sel) => (await page.textContent(sel)).replace(/\s+/g, ' ').trim();
const stats = async (page) => [await text(page, '[data-test=moves]'), await text(page, '[data-test=pairs]'), await text(page, '[data-test=time]')];
const upCards = (page) => page.$$eval('[data-test=card][data-up=true]', (cards) => cards.map((c) => c.dataset.uid));
const tones = (page) => page.evaluate(() => window.__tones.splice(0));
/** The dealt cards: uid, word id, side and text, in grid order. */
const board = (page) =>
  page.$$eval('[data-test=card]', (cards) =>
    cards.map((c) => ({ uid: c.dataset.uid, word: c.dataset.word, lang: c.dataset.lang, text: c.querySelector('[data-test=card-text]').textContent })),
  );

test('six pairs in ten moves with the mouse, two of them misses of seen cards, then six in six: moves, pairs, clock, summaries', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/memoire`, { init });
  await page.clock.install();
  await page.reload();
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=card]');
  assert.equal(await page.title(), 'Mémoire');

  // Twelve face-down cards: a target and a native card of six words, in mixed order.
  let cards = await board(page);
  assert.equal(cards.length, 12);
  const words = [...new Set(cards.map((c) => c.word))];
  assert.equal(words.length, 6);
  for (const w of words) assert.deepEqual(cards.filter((c) => c.word === w).map((c) => c.lang).sort(), ['native', 'target']);
  assert.notDeepEqual(cards.map((c) => c.lang), Array.from({ length: 12 }, (_, i) => (i % 2 ? 'native' : 'target')));
  assert.deepEqual(await upCards(page), []);
  assert.equal(await page.locator('[data-test=card] .mascot[width="56"]').count(), 12);
  await page.clock.pauseAt(Date.now() + 60_000);
  const [moves0, pairs0, time0] = await stats(page);
  assert.equal(moves0, 'Coups : 0');
  // (The helper above folds white space: the French colon keeps its no-break space.)
  assert.equal((await page.textContent('[data-test=moves]')).trim(), 'Coups\u00a0: 0');
  assert.equal(pairs0, 'Paires : 0 / 6');
  assert.match(time0, /^Temps : \d+:\d\d$/);
  await tones(page);

  const [A, B, C, D, E, F] = words;
  const uid = (w, side) => `${w}:${side}`;

  // A target card: the flip sound and its word said in English; clicked again, nothing.
  await page.click(card(uid(A, 't')));
  assert.deepEqual(await tones(page), [FLIP]);
  await page.waitForFunction(() => window.__spoken.length === 1);
  const said = (await page.evaluate(() => window.__spoken))[0];
  assert.deepEqual(said, { text: cards.find((c) => c.uid === uid(A, 't')).text, lang: 'en-GB' });
  await page.click(card(uid(A, 't')));
  assert.deepEqual(await tones(page), []);
  assert.equal((await stats(page))[0], 'Coups : 0');

  // With B's native card: a move, both shown for 900 ms and a third card ignored. A's partner
  // was never seen, so this discovery is no miss.
  await page.click(card(uid(B, 'n')));
  assert.deepEqual(await tones(page), [FLIP]);
  assert.equal((await stats(page))[0], 'Coups : 1');
  await page.click(card(uid(C, 'n')));
  assert.deepEqual(await upCards(page), [uid(A, 't'), uid(B, 'n')].sort((a, b) => cards.findIndex((c) => c.uid === a) - cards.findIndex((c) => c.uid === b)));
  assert.deepEqual(await tones(page), []);
  await page.clock.runFor(899);
  assert.equal((await upCards(page)).length, 2);
  await page.clock.runFor(1);
  await page.waitForFunction(() => !document.querySelector('[data-test=card][data-up=true]'));
  // Native cards are not spoken.
  assert.equal(await page.evaluate(() => window.__spoken.length), 1);

  // Three more mismatches (10 moves in all), then every pair. Turning C then D discovers them;
  // D's native card turned first after its target card was seen is a miss for D, and B's
  // target card after its native card was seen a miss for B.
  for (const [[x, xs], [y, ys], miss] of [[[C, 'n'], [D, 't'], false], [[D, 'n'], [E, 't'], true], [[B, 't'], [A, 'n'], true]]) {
    await page.click(card(uid(x, xs)));
    await page.click(card(uid(y, ys)));
    assert.deepEqual(await tones(page), miss ? [FLIP, FLIP, ...WRONG] : [FLIP, FLIP], `${xs} then ${ys}`);
    await page.clock.runFor(900);
  }
  const clockBefore = (await stats(page))[2];
  await page.clock.runFor(3000);
  assert.notEqual((await stats(page))[2], clockBefore);
  for (const [i, w] of words.entries()) {
    await page.click(card(uid(w, i % 2 ? 't' : 'n')));
    await page.click(card(uid(w, i % 2 ? 'n' : 't')));
    if (i === 2) {
      assert.deepEqual(await stats(page).then((s) => s.slice(0, 2)), ['Coups : 7', 'Paires : 3 / 6']);
      assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), '50');
      await page.click(card(uid(D, 'n')));
      await page.mouse.move(5, 5);
      await page.waitForTimeout(700); // the turn
      saveShot(await page.screenshot(), 'memoire-play.png');
      await page.click(card(uid(D, 't')));
      assert.deepEqual(await tones(page).then((t) => t.slice(-2)), RIGHT);
      break;
    }
  }
  await page.click(card(uid(E, 'n')));
  await page.click(card(uid(E, 't')));
  await page.click(card(uid(F, 't')));
  await page.click(card(uid(F, 'n')));
  assert.equal(await page.locator('[data-test=card][data-matched=true]').count(), 12);
  assert.deepEqual(await stats(page).then((s) => s.slice(0, 2)), ['Coups : 10', 'Paires : 6 / 6']);
  // The clock stopped with the last pair; the session ends 700 ms later.
  const stopped = (await stats(page))[2];
  await page.clock.runFor(699);
  assert.equal((await stats(page))[2], stopped);
  assert.equal(await page.locator('[data-test=summary]').count(), 0);
  await page.clock.runFor(1);
  await page.waitForSelector('[data-test=summary]');
  assert.equal(await page.textContent('[data-test=summary-heading]'), 'Très bien joué !');
  assert.equal(await text(page, '[data-test=summary-score]'), '6 / 8 réponses justes (75 %)');
  assert.equal(await text(page, '[data-test=summary-xp]'), '⭐ +60 XP');

  let progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.deepEqual(progress.sessions.map(({ at, ...rest }) => rest), [{ game: 'memoire', lang: 'en', score: 6, total: 8, xp: 60 }]);
  // Each miss went to the word of the first card turned, whose partner had been seen: D and B.
  const seen = Object.fromEntries(Object.entries(progress.words).map(([k, r]) => [k, [r.seen, r.correct]]));
  assert.deepEqual(seen, Object.fromEntries(words.map((w) => [`en:${w}`, [D, B].includes(w) ? [2, 1] : [1, 1]])));

  // Replay: a new board, every count and the clock from 0; 75 seconds read 1:15.
  await page.click('[data-test=replay]');
  await page.waitForSelector('[data-test=card]');
  assert.deepEqual(await stats(page), ['Coups : 0', 'Paires : 0 / 6', 'Temps : 0:00']);
  await page.clock.runFor(75_000);
  assert.equal((await stats(page))[2], 'Temps : 1:15');
  cards = await board(page);
  for (const w of new Set(cards.map((c) => c.word))) {
    await page.click(card(uid(w, 't')));
    await page.click(card(uid(w, 'n')));
  }
  await page.clock.runFor(5_000);
  await page.waitForSelector('[data-test=summary]');
  assert.equal(await page.textContent('[data-test=summary-heading]'), 'Extraordinaire !');
  assert.equal(await text(page, '[data-test=summary-score]'), '6 / 6 réponses justes (100 %)');
  assert.equal(await text(page, '[data-test=summary-xp]'), '⭐ +70 XP');
  progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.equal(progress.xp, 130);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a new theme or a swapped pair deals again; the current theme again changes nothing', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/memoire`, { init });
  await page.waitForSelector('[data-test=card]');
  const first = await board(page);
  await page.click(card(first[0].uid));
  await page.click(card(first.find((c) => c.word !== first[0].word).uid));
  assert.equal((await stats(page))[0], 'Coups : 1');
  await page.waitForFunction(() => !document.querySelector('[data-test=card][data-up=true]'));

  // The same theme again: the board stays.
  await page.click('[data-test=picker-chip]');
  await page.click('[data-test=picker-panel] [data-theme=bases]');
  assert.equal((await stats(page))[0], 'Coups : 1');

  // Colours: twelve cards of that theme, counts from 0, remembered.
  await page.click('[data-test=picker-chip]');
  await page.click('[data-test=picker-panel] [data-theme=couleurs]');
  await page.waitForFunction(() => document.querySelector('[data-test=moves]').textContent.includes(': 0'));
  const colours = await board(page);
  assert.equal(colours.length, 12);
  assert.ok(colours.every((c) => c.word.startsWith('couleurs.')));
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.theme.memoire')), 'couleurs');

  // Swapping the pair: the target cards now read French and are said in French.
  await page.click('.header__swap');
  await page.waitForFunction(() => document.querySelectorAll('[data-test=card]').length === 12);
  const swapped = await board(page);
  const target = swapped.find((c) => c.lang === 'target');
  await page.evaluate(() => (window.__spoken = []));
  await page.click(card(target.uid));
  await page.waitForFunction(() => window.__spoken.length === 1);
  assert.deepEqual(await page.evaluate(() => window.__spoken[0]), { text: target.text, lang: 'fr-FR' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a custom list of four words deals eight cards, counts against four pairs and says nothing', async () => {
  const list = {
    id: 'cuisine', name: 'Cuisine', langA: 'fr', langB: 'en', updatedAt: 1,
    words: [
      { id: 'r1', a: 'la poêle', b: 'the frying pan' },
      { id: 'r2', a: 'le four', b: 'the oven' },
      { id: 'r3', a: 'la louche', b: 'the ladle' },
      { id: 'r4', a: 'le fouet', b: 'the whisk' },
    ],
    sentences: [],
  };
  const withList = {
    content: `localStorage.setItem('kalemba.lists', ${JSON.stringify(JSON.stringify([list]))});
      localStorage.setItem('kalemba.theme.memoire', 'mes:cuisine');\n${init.content}`,
  };
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/memoire`, { init: withList });
  await page.waitForSelector('[data-test=card]');
  assert.match(await text(page, '[data-test=picker-chip]'), /Cuisine/);
  const cards = await board(page);
  assert.equal(cards.length, 8);
  assert.deepEqual(
    cards.filter((c) => c.lang === 'target').map((c) => c.text).sort(),
    ['the frying pan', 'the ladle', 'the oven', 'the whisk'],
  );
  assert.equal((await stats(page))[1], 'Paires : 0 / 4');
  const words = [...new Set(cards.map((c) => c.word))];
  for (const [i, w] of words.entries()) {
    await page.click(card(`${w}:t`));
    await page.click(card(`${w}:n`));
    if (i < 3) assert.equal(await page.locator('[data-test=summary]').count(), 0);
  }
  assert.equal((await stats(page))[1], 'Paires : 4 / 4');
  await page.waitForSelector('[data-test=summary]');
  assert.equal(await text(page, '[data-test=summary-score]'), '4 / 4 réponses justes (100 %)');
  assert.deepEqual(await page.evaluate(() => window.__spoken), []);
  assert.deepEqual(errors, []);
  await context.close();
});
