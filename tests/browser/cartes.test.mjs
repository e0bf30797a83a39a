// The flash cards played with the keyboard in the built front end, with a fixed random source.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

const shots = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs', 'screenshots');
mkdirSync(shots, { recursive: true });

/** Before the page's scripts: a French speaker learning English, a seeded Math.random, more in `storage`. */
function init(storage = {}) {
  return {
    content: `(() => {
      const entries = ${JSON.stringify({ 'kalemba.native': 'fr', 'kalemba.target': 'en', ...storage })};
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      let state = 20250512;
      Math.random = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let x = state;
        x = Math.imul(x ^ (x >>> 15), x | 1);
        x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
        return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
      };
    })();`,
  };
}

async function openCards(browser, query = '', storage) {
  const opened = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/cartes${query}`, { init: init(storage) });
  await opened.page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await opened.page.waitForSelector('.stage[data-position="0"] [data-test=card]');
  return opened;
}

const cardAt = (page, position) => page.waitForSelector(`.stage[data-position="${position}"]:not(.is-leaving) [data-test=card]`);
const progressState = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('a theme deck played with the keyboard: a card put back once, its records and the summary', async () => {
  const { page, context, errors } = await openCards(browser);
  assert.equal(await page.title(), 'Cartes');

  // The arrows do nothing before the card is turned; Space turns it and turns it back.
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Space');
  assert.equal(await page.getAttribute('[data-test=card]', 'data-turned'), 'true');
  await page.keyboard.press('Space');
  assert.equal(await page.getAttribute('[data-test=card]', 'data-turned'), 'false');
  assert.equal((await progressState(page)).sessions.length, 0);
  assert.deepEqual((await progressState(page)).words, {});

  const seen = [];
  for (let position = 0; ; position++) {
    const card = await cardAt(page, position);
    seen.push(await card.getAttribute('data-entry-id'));
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=knew]');
    if (position === 5) {
      await page.waitForTimeout(700); // the card's turn
      if (process.env.KALEMBA_SCREENSHOTS) await page.screenshot({ path: join(shots, 'cartes-play.png') });
    }
    // The first card is not known: it comes back at the end, and is not known again.
    const known = position !== 0 && position !== 12;
    await page.keyboard.press(known ? 'ArrowRight' : 'ArrowLeft');
    if (position === 0) {
      assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), '0');
    }
    if (position === 12) break;
  }
  await page.waitForSelector('[data-test=summary]');
  assert.equal(seen.length, 13);
  assert.equal(seen[12], seen[0]);
  assert.equal(new Set(seen).size, 12);

  assert.equal(await page.textContent('[data-test=summary-heading]'), 'Très bien joué !');
  assert.equal((await page.textContent('[data-test=summary-score]')).trim(), '11 / 13 réponses justes (85 %)');
  assert.equal((await page.textContent('[data-test=summary-xp]')).trim(), '⭐ +120 XP');
  await page.waitForTimeout(500); // the summary's pop
  if (process.env.KALEMBA_SCREENSHOTS) await page.screenshot({ path: join(shots, 'cartes-summary.png') });

  const progress = await progressState(page);
  assert.equal(progress.xp, 120);
  assert.deepEqual(progress.sessions.map(({ at, ...rest }) => rest), [{ game: 'cartes', lang: 'en', score: 11, total: 13, xp: 120 }]);
  assert.deepEqual(Object.keys(progress.words).sort(), seen.slice(0, 12).map((id) => `en:${id}`).sort());
  assert.deepEqual(
    Object.fromEntries(Object.entries(progress.words).map(([key, r]) => [key, [r.box, r.seen, r.correct]])),
    Object.fromEntries(seen.slice(0, 12).map((id, i) => [`en:${id}`, i === 0 ? [0, 2, 0] : [1, 1, 1]])),
  );

  // Replay deals a new deck in the same mode.
  await page.click('[data-test=replay]');
  await cardAt(page, 0);
  assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), '0');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the review of the day: due words only, the banner count, back to a theme; the direction chip', async () => {
  const past = Date.now() - 86_400_000;
  const later = Date.now() + 5 * 86_400_000;
  const record = (due) => ({ box: 1, due, seen: 1, correct: 1 });
  const words = {
    'en:bases.hello': record(past),
    'en:bases.thank-you': record(past),
    'en:couleurs.red': record(past),
    'en:bases.please': record(later),
    'fr:bases.goodbye': record(past),
  };
  const progress = { xp: 30, streak: 0, bestStreak: 0, lastDay: '', xpByDay: {}, words, sessions: [] };
  const { page, context, errors } = await openCards(browser, '?revision=jour', { 'kalemba.progress': JSON.stringify(progress) });

  const banner = () => page.textContent('[data-test=review-text]');
  assert.equal(await banner(), '🔁 Révision du jour : 3 mots dus, tous thèmes confondus.');
  const first = await (await cardAt(page, 0)).getAttribute('data-entry-id');
  assert.ok(['bases.hello', 'bases.thank-you', 'couleurs.red'].includes(first), first);

  await page.keyboard.press('Space');
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => document.querySelector('[data-test=review-text]')?.textContent?.includes(' 4 '));
  assert.equal(await banner(), '🔁 Révision du jour : 4 mots dus, tous thèmes confondus.');

  // Choosing the current theme leaves the review and deals a deck of that theme.
  await page.click('[data-test=picker-chip]');
  await page.click('[data-test=picker-panel] [data-theme="bases"]');
  await page.waitForSelector('[data-test=review-banner]', { state: 'detached' });
  const themeCard = await (await cardAt(page, 0)).getAttribute('data-entry-id');
  assert.match(themeCard, /^bases\./);
  // The picker gave the focus back: Space turns the card instead of reopening the panel.
  await page.keyboard.press('Space');
  assert.equal(await page.getAttribute('[data-test=card]', 'data-turned'), 'true');
  await page.waitForSelector('[data-test=picker-panel]', { state: 'detached' });
  assert.equal(await page.getAttribute('[data-test=picker-chip]', 'aria-expanded'), 'false');

  // The direction chip swaps the faces, is remembered and deals again.
  assert.equal((await page.textContent('[data-test=direction]')).trim(), '⇄ Anglais → Français');
  await page.click('[data-test=direction]');
  await page.waitForFunction(() => document.querySelector('[data-test=direction]')?.textContent?.includes('Français → Anglais'));
  assert.equal(await page.getAttribute('[data-test=card]', 'data-turned'), 'false');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.cards.reverse')), 'true');
  const id = await page.getAttribute('[data-test=card]', 'data-entry-id');
  const texts = await page.evaluate(() => [
    document.querySelector('[data-test=front-text]').textContent,
    document.querySelector('[data-test=back-text]').textContent,
  ]);
  assert.equal(id.split('.')[0], 'bases');
  assert.notEqual(texts[0], texts[1]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the address says which deck is shown: the sidebar\'s "Cartes" ends the review, leaving the review drops it from the address', async () => {
  const past = Date.now() - 86_400_000;
  const words = { 'en:couleurs.red': { box: 1, due: past, seen: 1, correct: 1 } };
  const progress = { xp: 10, streak: 0, bestStreak: 0, lastDay: '', xpByDay: {}, words, sessions: [] };
  const { page, context, errors } = await openCards(browser, '?revision=jour', { 'kalemba.progress': JSON.stringify(progress) });
  assert.equal(await page.getAttribute('[data-test=card]', 'data-entry-id'), 'couleurs.red');
  await page.click('.sidebar a[href="#/jeux/cartes"]');
  await page.waitForSelector('[data-test=review-banner]', { state: 'detached' });
  assert.equal(await page.evaluate(() => location.hash), '#/jeux/cartes');
  assert.match(await (await cardAt(page, 0)).getAttribute('data-entry-id'), /^bases\./);

  // Back in the review from the home page, its own button leaves it and the address follows.
  await page.click('.sidebar a[href="#/"]');
  await page.click('[data-test=review]');
  await page.waitForSelector('[data-test=review-banner]');
  assert.equal(await page.evaluate(() => location.hash), '#/jeux/cartes?revision=jour');
  await page.click('[data-test=back-to-theme]');
  await page.waitForSelector('[data-test=review-banner]', { state: 'detached' });
  await page.waitForFunction(() => location.hash === '#/jeux/cartes');
  assert.match(await (await cardAt(page, 0)).getAttribute('data-entry-id'), /^bases\./);
  assert.deepEqual(errors, []);
  await context.close();
});
