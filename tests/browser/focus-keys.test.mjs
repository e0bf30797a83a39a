// A control focused from the keyboard keeps Enter and Space in every game that listens to keys
// window-wide: the theme picker's chip opens its panel, a mode chip or a small button does its
// own job, and the game neither checks, goes on nor turns a card. (The speaking game, which
// needs a host double, is covered in production.test.mjs.)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium } from '../support/chromium.mjs';
import { open, tabTo } from './a11y-support.mjs';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

/** Focuses the picker's chip from the keyboard, presses `key`: the panel opens; Escape closes it. */
async function pickerKeeps(page, key) {
  await tabTo(page, '[data-test=picker-chip]');
  await page.keyboard.press(key);
  await page.waitForSelector('[data-test=picker-panel]', { timeout: 5_000 });
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-test=picker-panel]', { state: 'detached' });
}

const count = (page, selector) => page.locator(selector).count();
const attribute = (page, selector, name) => page.getAttribute(selector, name);

const games = {
  async cartes(page) {
    await page.waitForSelector('.stage[data-position="0"] [data-test=card]');
    for (const key of ['Space', 'Enter']) {
      await pickerKeeps(page, key);
      assert.equal(await attribute(page, '[data-test=card]', 'data-turned'), 'false', `${key} on the picker`);
    }
    await tabTo(page, '[data-test=direction]');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => localStorage.getItem('kalemba.cards.reverse') === 'true');
    assert.equal(await attribute(page, '[data-test=card]', 'data-turned'), 'false');
  },

  async traduction(page) {
    await tabTo(page, '[data-test=tile]:not(:disabled)');
    await page.keyboard.press('Space');
    await page.waitForSelector('[data-test=chosen-tile]');
    // An answer is ready: Enter on the picker or a mode chip does not check it.
    await pickerKeeps(page, 'Enter');
    assert.equal(await count(page, '[data-test=feedback]'), 0);
    await tabTo(page, '[data-test=mode-type]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=type-field]');
    assert.equal(await count(page, '[data-test=feedback]'), 0);
  },

  async ecoute(page) {
    await page.waitForSelector('[data-test=question][data-position="0"]');
    await page.keyboard.press('1');
    await page.waitForSelector('[data-test=next]');
    // A choice is made: Enter on the picker does not go on.
    await pickerKeeps(page, 'Enter');
    await pickerKeeps(page, 'Space');
    assert.equal(await count(page, '[data-test=question][data-position="0"]'), 1);
  },

  async dictee(page) {
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-test') === 'field');
    await page.keyboard.type('x');
    await pickerKeeps(page, 'Enter');
    assert.equal(await count(page, '[data-test=feedback]'), 0);
    await tabTo(page, '[data-test=hint-toggle]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=hint]');
    assert.equal(await count(page, '[data-test=feedback]'), 0);
    assert.equal(await page.inputValue('[data-test=field]'), 'x');
  },

  async grammaire(page) {
    await page.waitForSelector('[data-test=question][data-position="0"]');
    await page.keyboard.press('1');
    await page.waitForSelector('[data-test=next]');
    await pickerKeeps(page, 'Enter');
    await pickerKeeps(page, 'Space');
    assert.equal(await count(page, '[data-test=question][data-position="0"]'), 1);
  },
};

for (const [id, check] of Object.entries(games)) {
  test(`${id}: a control focused from the keyboard keeps Enter and Space`, async () => {
    const { page, context, errors } = await open(browser, process.env.KALEMBA_URL_LATER, `/jeux/${id}`);
    await check(page);
    assert.deepEqual(errors, []);
    await context.close();
  });
}
