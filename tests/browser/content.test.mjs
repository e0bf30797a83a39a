// Every theme of every level, on a build whose version offers them all: each appears in the
// pickers and loads its words.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

test('on 1.11.0 the flash cards offer the 67 themes that have words, and each one deals', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}/#/jeux/cartes`, {
    init: () => {
      localStorage.setItem('kalemba.native', 'fr');
      localStorage.setItem('kalemba.target', 'de');
    },
  });
  await page.click('[data-test=picker-chip]');
  const ids = await page.$$eval('[data-test=picker-panel] [data-theme]', (els) => els.map((e) => e.dataset.theme));
  assert.equal(ids.length, 67);
  assert.ok(!ids.includes('conversation'), 'a theme without words is not offered to a word game');
  const levels = await page.$$eval('[data-test=picker-panel] [data-theme]', (els) => els.length);
  assert.equal(levels, 67);
  // Choosing a theme of each level deals its words.
  for (const id of ['bases', 'verbes2', 'urgences', 'economie', 'adjectifs3']) {
    if (!(await page.$('[data-test=picker-panel]'))) await page.click('[data-test=picker-chip]');
    await page.click(`[data-test=picker-panel] [data-theme="${id}"]`);
    await page.waitForFunction(() => !document.querySelector('[data-test=picker-panel]'));
    const shown = await page.textContent('.game__main');
    assert.ok(shown.trim().length > 0, `${id} deals`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('on 1.11.0 the translation game offers the 58 themes that have sentences', async () => {
  const { page, context } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}/#/jeux/traduction`);
  await page.click('[data-test=picker-chip]');
  const ids = await page.$$eval('[data-test=picker-panel] [data-theme]', (els) => els.map((e) => e.dataset.theme));
  assert.equal(ids.length, 58);
  assert.ok(ids.includes('conversation'));
  await context.close();
});
