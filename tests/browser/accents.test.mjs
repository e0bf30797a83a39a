// The accent keys under the fields where the learner types the target language: a key inserts
// its letter at the caret and the field keeps the focus; from the keyboard too; hidden once the
// field is read-only or for English; on the list page they follow the focused field's language.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';

function init(storage) {
  return {
    content: `(() => {
      // Seeded once: a reload keeps what the test changed since.
      if (!sessionStorage.getItem('seeded')) {
        for (const [key, value] of Object.entries(${JSON.stringify(storage)})) localStorage.setItem(key, value);
        sessionStorage.setItem('seeded', '1');
      }
      speechSynthesis.cancel = () => {};
      speechSynthesis.speak = (u) => setTimeout(() => u.onend && u.onend(), 20);
    })();`,
  };
}

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const keys = (page) => page.$$eval('[data-test=accent-key]', (b) => b.map((x) => x.textContent.trim()).join(' '));
const field = '[data-test=type-field]';
const caret = (page) => page.$eval(field, (f) => [f.value, f.selectionStart, document.activeElement === f]);

test('translation into French: a key inserts at the caret in the middle of a word and the field keeps the focus', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/traduction`, {
    init: init({ 'kalemba.native': 'en', 'kalemba.target': 'fr', 'kalemba.translate.mode': 'type' }),
  });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector(field);
  assert.equal(await keys(page), 'é è ê ë à â î ï ô û ù ç œ');

  await page.locator(field).click();
  await page.keyboard.type('crme');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await page.locator('[data-test=accent-key]', { hasText: 'è' }).click();
  assert.deepEqual(await caret(page), ['crème', 3, true]);
  await page.keyboard.type('x');
  assert.deepEqual(await caret(page), ['crèxme', 4, true]);
  await page.evaluate(() => document.activeElement?.blur());
  saveShot(await page.screenshot(), 'plus-accents-traduction.png');

  // From the keyboard: Tab reaches the keys; Enter inserts (and checks nothing), back in the field.
  await page.locator(field).focus();
  await page.keyboard.press('End');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.test), 'accent-key');
  await page.keyboard.press('Enter');
  assert.deepEqual(await caret(page), ['crèxmeé', 7, true]);
  assert.equal(await page.locator('[data-test=feedback]').count(), 0);

  // Once judged the field is read-only: no keys.
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=feedback]');
  assert.equal(await page.locator('[data-test=accent-keys]').count(), 0);
  // The assemble mode has no field to type in: no keys either.
  await page.click('[data-test=mode-assemble]');
  assert.equal(await page.locator('[data-test=accent-keys]').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('dictation in German and English, and a list whose keys follow the focused side', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/dictee`, {
    init: init({
      'kalemba.native': 'fr',
      'kalemba.target': 'de',
      'kalemba.lists': JSON.stringify([
        { id: 'abc', name: 'Cuisine', langA: 'it', langB: 'es', words: [{ id: 'r1', a: 'caff', b: 'caf' }], sentences: [], updatedAt: 1 },
      ]),
    }),
  });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=field]');
  assert.equal(await keys(page), 'ä ö ü ß');
  await page.locator('[data-test=field]').fill('Strae');
  await page.locator('[data-test=field]').evaluate((f) => f.setSelectionRange(4, 4));
  await page.locator('[data-test=accent-key]', { hasText: 'ß' }).click();
  assert.equal(await page.inputValue('[data-test=field]'), 'Straße');
  await page.evaluate(() => document.activeElement?.blur());
  saveShot(await page.screenshot(), 'plus-accents-dictee.png');

  await page.evaluate(() => localStorage.setItem('kalemba.target', 'en'));
  await page.reload();
  await page.waitForSelector('[data-test=field]');
  assert.equal(await page.locator('[data-test=accent-keys]').count(), 0);

  await page.goto(`${process.env.KALEMBA_URL_LATER}#/listes/abc`);
  await page.waitForSelector('[data-test=row-a]');
  assert.equal(await keys(page), 'à è é ì ò ù'); // the first field, Italian
  await page.locator('[data-test=row-b]').click();
  assert.equal(await keys(page), 'á é í ó ú ñ ü ¿ ¡');
  await page.keyboard.press('End');
  await page.locator('[data-test=accent-key]', { hasText: 'é' }).click();
  await page.locator('[data-test=row-a]').click();
  await page.keyboard.press('End');
  await page.locator('[data-test=accent-key]', { hasText: 'è' }).click();
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('kalemba.lists'))[0].words[0].b === 'café');
  const row = (await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.lists'))))[0].words[0];
  assert.deepEqual([row.a, row.b], ['caffè', 'café']);
  assert.deepEqual(errors, []);
  await context.close();
});
