// The links game played from the keyboard (each button focused, then Enter) in the built front
// end, with a fixed random source: two wrong attempts, then every pair.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

const shots = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs', 'screenshots');
mkdirSync(shots, { recursive: true });

const init = {
  content: `(() => {
    localStorage.setItem('kalemba.native', 'fr');
    localStorage.setItem('kalemba.target', 'en');
    let state = 424242;
    Math.random = () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let x = state;
      x = Math.imul(x ^ (x >>> 15), x | 1);
      x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
      return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
    };
  })();`,
};

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const item = (side, id) => `[data-test=link-item][data-side=${side}][data-id="${id}"]`;

/** Presses Enter on an item, as a keyboard user who tabbed to it. */
async function press(page, side, id) {
  await page.focus(item(side, id));
  await page.keyboard.press('Enter');
}

/** Every line must join the middle of its left button's right edge to the middle of its right button's left edge. */
async function linesAttached(page) {
  return page.evaluate(() => {
    const board = document.querySelector('[data-test=board]').getBoundingClientRect();
    return [...document.querySelectorAll('[data-test=lines] line')].map((line) => {
      const id = line.dataset.id;
      const left = document.querySelector(`[data-side=left][data-id="${id}"]`).getBoundingClientRect();
      const right = document.querySelector(`[data-side=right][data-id="${id}"]`).getBoundingClientRect();
      const got = ['x1', 'y1', 'x2', 'y2'].map((a) => Number(line.getAttribute(a)));
      const want = [left.right - board.left, left.top + left.height / 2 - board.top, right.left - board.left, right.top + right.height / 2 - board.top];
      return got.every((v, i) => Math.abs(v - want[i]) < 0.5);
    });
  });
}

test('six pairs with two mistakes: 6 / 8, no bonus, lines that follow their buttons', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/liens`, { init });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  assert.equal(await page.title(), 'Jeu de liens');
  const left = await page.$$eval('[data-side=left]', (b) => b.map((x) => x.dataset.id));
  const right = await page.$$eval('[data-side=right]', (b) => b.map((x) => x.dataset.id));
  assert.equal(left.length, 6);
  assert.deepEqual([...right].sort(), [...left].sort());
  assert.equal((await page.textContent('[data-test=errors]')).trim(), '0 erreur');
  // Red only from the first mistake on.
  const errorColour = () => page.$eval('[data-test=errors]', (e) => getComputedStyle(e).color);
  assert.equal(await errorColour(), 'rgb(148, 163, 184)');

  // Two words of the same column: the selection moves, nothing is counted.
  await press(page, 'left', left[0]);
  await press(page, 'left', left[1]);
  assert.equal(await page.getAttribute(item('left', left[1]), 'aria-pressed'), 'true');
  assert.equal(await page.getAttribute(item('left', left[0]), 'aria-pressed'), null);

  // Mistake 1: the selected left word, a wrong translation. During the flash every click is ignored.
  await press(page, 'right', left[2]);
  await page.waitForSelector('.answer--wrong');
  await page.locator(item('left', left[3])).dispatchEvent('click');
  assert.equal(await page.getAttribute(item('left', left[3]), 'aria-pressed'), null);
  await page.waitForSelector('.answer--wrong', { state: 'detached' });

  // Mistake 2: translation first, then a wrong word: the miss goes to that left word.
  await press(page, 'right', left[5]);
  await press(page, 'left', left[4]);
  await page.waitForSelector('.answer--wrong', { state: 'detached' });
  assert.equal((await page.textContent('[data-test=errors]')).trim(), '2 erreurs');
  assert.equal(await errorColour(), 'rgb(248, 113, 113)');

  // The pairs, alternating the column clicked first.
  for (const [i, id] of left.entries()) {
    if (i % 2 === 0) {
      await press(page, 'left', id);
      if (i === 4) {
        await page.waitForTimeout(400); // the lines' pop
        if (process.env.KALEMBA_SCREENSHOTS) await page.screenshot({ path: join(shots, 'liens-play.png') });
      }
      await press(page, 'right', id);
    } else {
      await press(page, 'right', id);
      await press(page, 'left', id);
    }
    if (i === 3) {
      await page.waitForFunction(() => document.querySelectorAll('[data-test=lines] line').length === 4);
      assert.deepEqual(await linesAttached(page), [true, true, true, true]);
      // A narrower window moves the buttons; the lines follow them.
      await page.setViewportSize({ width: 1000, height: 820 });
      await page.waitForFunction(() => {
        const line = document.querySelector('[data-test=lines] line');
        const id = line.dataset.id;
        const board = document.querySelector('[data-test=board]').getBoundingClientRect();
        const button = document.querySelector(`[data-side=right][data-id="${id}"]`).getBoundingClientRect();
        return Math.abs(Number(line.getAttribute('x2')) - (button.left - board.left)) < 0.5;
      });
      assert.deepEqual(await linesAttached(page), [true, true, true, true]);
      await page.setViewportSize({ width: 1280, height: 820 });
    }
  }

  await page.waitForSelector('[data-test=summary]');
  assert.equal(await page.textContent('[data-test=summary-heading]'), 'Très bien joué !');
  assert.equal((await page.textContent('[data-test=summary-score]')).trim(), '6 / 8 réponses justes (75 %)');
  assert.equal((await page.textContent('[data-test=summary-xp]')).trim(), '⭐ +60 XP');
  await page.waitForTimeout(500); // the summary's pop
  if (process.env.KALEMBA_SCREENSHOTS) await page.screenshot({ path: join(shots, 'liens-summary.png') });

  const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.equal(progress.xp, 60);
  assert.deepEqual(progress.sessions.map(({ at, ...rest }) => rest), [{ game: 'liens', lang: 'en', score: 6, total: 8, xp: 60 }]);
  // The two missed left words were answered twice; the wrongly chosen translations were not.
  const seen = Object.fromEntries(Object.entries(progress.words).map(([key, r]) => [key, [r.box, r.seen, r.correct]]));
  assert.deepEqual(
    seen,
    Object.fromEntries(left.map((id, i) => [`en:${id}`, i === 1 || i === 4 ? [1, 2, 1] : [1, 1, 1]])),
  );

  // Replay deals six new pairs with no mistake and no line.
  await page.click('[data-test=replay]');
  await page.waitForSelector('[data-test=board]');
  assert.equal((await page.textContent('[data-test=errors]')).trim(), '0 erreur');
  assert.equal(await page.locator('[data-test=lines] line').count(), 0);
  assert.equal(await page.locator('[data-side=left]').count(), 6);
  assert.deepEqual(errors, []);
  await context.close();
});
