// The built front end in a plain browser: no host flag, the release plan of its version.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

test('version 1.0.0 in a plain browser: no host, French and English, four games', async () => {
  const { page, context, errors } = await openPage(browser, process.env.KALEMBA_URL);
  assert.equal(await page.title(), 'Kalemba');
  assert.equal(await page.textContent('[data-test=host]'), 'browser');
  assert.equal(await page.textContent('[data-test=langs]'), 'fr, en');
  assert.equal(await page.textContent('[data-test=games]'), 'cartes, liens, traduction, ecoute');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a build for 1.11.0 offers every language and game', async () => {
  const { page, context } = await openPage(browser, process.env.KALEMBA_URL_LATER);
  assert.equal(await page.textContent('[data-test=version]'), 'v1.11.0');
  assert.equal(await page.textContent('[data-test=langs]'), 'fr, en, it, es, de');
  assert.equal(await page.textContent('[data-test=games]'), 'cartes, liens, traduction, ecoute, dictee, memoire');
  await context.close();
});
