// The built front end in a plain browser: no host flag, the release plan of its version.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const navLabels = (page) => page.$$eval('.sidebar .nav-entry__label', (els) => els.map((e) => e.textContent.trim()));

test('version 1.0.0 in a plain browser: no host flag, French and English only', async () => {
  const { page, context, errors } = await openPage(browser, process.env.KALEMBA_URL);
  await page.waitForSelector('.sidebar');
  assert.equal(await page.title(), 'Kalemba');
  assert.equal(await page.evaluate(() => window.__KALEMBA__), undefined);
  assert.equal(await page.textContent('.sidebar__foot'), 'v1.0.0 · Meltrova');
  await page.click('[aria-label="Langue apprise"]');
  assert.deepEqual(await page.$$eval('.lang-select__option', (els) => els.map((e) => e.textContent.trim())), ['Français', 'Anglais']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a build for 1.11.0 offers every language, game and feature', async () => {
  const { page, context } = await openPage(browser, process.env.KALEMBA_URL_LATER);
  await page.waitForSelector('.sidebar');
  assert.equal(await page.textContent('.sidebar__foot'), 'v1.11.0 · Meltrova');
  assert.equal((await navLabels(page)).length, 12);
  assert.equal(await page.$$eval('.game-card', (els) => els.length), 6);
  await page.click('[aria-label="Langue apprise"]');
  assert.equal(await page.$$eval('.lang-select__option', (els) => els.length), 5);
  await context.close();
});
