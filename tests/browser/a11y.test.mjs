// Accessibility of the built front end: the games played with the keyboard alone, the page
// language, the live region and the keys a focused control keeps (axe-core's scans are in
// axe.test.mjs).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium } from '../support/chromium.mjs';
import { assertSummaryFocused, init, open, play, tabTo } from './a11y-support.mjs';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('each game of 1.0.0 played to its summary with the keyboard alone, the focus on each new question', async () => {
  const expected = { cartes: 12, liens: 6, traduction: 8, ecoute: 10 };
  for (const [id, questions] of Object.entries(expected)) {
    const { page, context, errors } = await open(browser, process.env.KALEMBA_URL, `/jeux/${id}`);
    const checked = await play[id](page);
    assert.ok(checked >= questions, `${id}: focus checked on ${checked} questions, at least ${questions}`);
    await page.waitForSelector('[data-test=summary]');
    await assertSummaryFocused(page);
    // "Play again" from the keyboard deals again and puts the focus on the first question.
    await tabTo(page, '[data-test=replay]');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('main')?.contains(document.activeElement) && !document.querySelector('[data-test=summary]'));
    assert.notEqual(await page.evaluate(() => document.activeElement?.getAttribute('data-test')), 'replay');
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('a focused button keeps Enter and Space: the flash card is not turned back by them', async () => {
  const { page, context } = await open(browser, process.env.KALEMBA_URL, '/jeux/cartes');
  await page.waitForSelector('.stage[data-position="0"] [data-test=card]');
  await page.keyboard.press('Space');
  await tabTo(page, '[data-test=knew]');
  await page.keyboard.press('Enter');
  // The card was judged known (the next card comes), not turned back.
  await page.waitForSelector('.stage[data-position="1"]:not(.is-leaving) [data-test=card]');
  const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.equal(progress.xp, 10);

  // The direction chip keeps Space: pressing it changes the direction and turns no card.
  await tabTo(page, '[data-test=direction]');
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.cards.reverse')), 'true');
  assert.equal(await page.getAttribute('[data-test=card]', 'data-turned'), 'false');

  // The theme picker's chip keeps Enter: it opens the panel, and Escape closes it with the focus back on the chip.
  await tabTo(page, '[data-test=picker-chip]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=picker-panel]');
  assert.equal(await page.getAttribute('[data-test=card]', 'data-turned'), 'false');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-test=picker-panel]', { state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-test')), 'picker-chip');
  await context.close();
});

test('the page language follows the interface, target texts carry theirs, verdicts are announced politely', async () => {
  const { page, context } = await open(browser, process.env.KALEMBA_URL, '/jeux/ecoute');
  assert.equal(await page.getAttribute('html', 'lang'), 'fr');
  await page.waitForSelector('[data-test=question]');
  await page.keyboard.press('1');
  await page.waitForSelector('[data-test=reveal-target]');
  assert.equal(await page.getAttribute('[data-test=reveal-target]', 'lang'), 'en');
  const live = page.locator('[data-test=announcer]');
  assert.equal(await live.getAttribute('aria-live'), 'polite');
  await page.waitForFunction(() => /^(Bonne réponse|Mauvaise réponse)/.test(document.querySelector('[data-test=announcer]').textContent));
  const said = await live.textContent();
  assert.ok(said.includes(await page.textContent('[data-test=reveal-target]')), said);

  // The header's swap turns the interface to English: the page language follows.
  await page.click('.header__swap');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  await context.close();
});

test('with reduced motion no animation longer than 0.01 s runs on the home page or in a game; the splash keeps its time', async () => {
  const longAnimations = (page) =>
    page.evaluate(() =>
      document.getAnimations().flatMap((a) => {
        const { duration, iterations } = a.effect.getTiming();
        const total = (typeof duration === 'number' ? duration : 0) * (iterations === Infinity ? 1e9 : iterations);
        return total > 10 ? [`${a.animationName ?? a.transitionProperty ?? a.constructor.name} ${total} ms`] : [];
      }),
    );
  const context = await browser.newContext({ locale: 'fr-FR', reducedMotion: 'reduce', viewport: { width: 1280, height: 820 } });
  await context.addInitScript(init());
  const page = await context.newPage();
  const start = Date.now();
  await page.goto(`${process.env.KALEMBA_URL}#/`);
  await page.waitForSelector('[data-test=splash]');
  assert.deepEqual(await longAnimations(page), []);
  assert.match(await page.getAttribute('[data-test=splash] img', 'src'), /logo-kalemba\.png$/);
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  assert.ok(Date.now() - start >= 1700, 'the splash stays its time');
  assert.deepEqual(await longAnimations(page), []);

  // In a game: a wrong answer's shake, the feedback's pop, the listen button's glow, the progress bar.
  await page.goto(`${process.env.KALEMBA_URL}#/jeux/ecoute`);
  await page.waitForSelector('[data-test=question]');
  await page.keyboard.press('1');
  await page.keyboard.press('2');
  await page.waitForSelector('[data-test=next]');
  assert.deepEqual(await longAnimations(page), []);
  // The flash card's turn.
  await page.goto(`${process.env.KALEMBA_URL}#/jeux/cartes`);
  await page.waitForSelector('[data-test=card]');
  await page.keyboard.press('Space');
  assert.deepEqual(await longAnimations(page), []);
  await context.close();
});
