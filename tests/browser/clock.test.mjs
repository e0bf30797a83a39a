// Figures that depend on the time follow the clock while the program stays open: the words due,
// the review deck, the streak in the header and on the home page, the day's goal, the greeting
// and the week chart. The page's clock is Playwright's fake clock, moved by hand.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium } from '../support/chromium.mjs';

const url = process.env.KALEMBA_URL;
let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

/** A page whose clock starts at `start` (Brussels time) with this progress state stored. */
async function openAt(start, progress, path = '/') {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Europe/Brussels', viewport: { width: 1280, height: 820 } });
  await context.addInitScript((state) => {
    localStorage.setItem('kalemba.native', 'fr');
    localStorage.setItem('kalemba.target', 'en');
    localStorage.setItem('kalemba.progress', JSON.stringify(state));
  }, progress);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.clock.install({ time: new Date(start) });
  await page.goto(`${url}#${path}`);
  await page.clock.runFor(2_500); // past the splash
  await page.waitForSelector('[data-test=streak]');
  return { page, context, errors };
}

const text = async (page, selector) => (await page.textContent(selector)).replace(/\s+/g, ' ').trim();

test('a word due at 20:00 is counted and dealt at 20:00 in a program open since the morning', async () => {
  const due = new Date('2026-12-15T20:00:00+01:00').getTime();
  const { page, context, errors } = await openAt('2026-12-15T08:00:00+01:00', {
    xp: 10, streak: 1, bestStreak: 1, lastDay: '2026-12-14', xpByDay: { '2026-12-14': 10 }, sessions: [],
    words: { 'en:bases.hello': { box: 1, due, seen: 1, correct: 1 } },
  });
  assert.equal(await text(page, '[data-test=review]'), '🃏 Réviser avec les cartes');
  assert.match(await text(page, '[data-test=greeting]'), /^Bonjour !/);

  await page.clock.fastForward('11:59:30'); // 19:59:30
  await page.clock.runFor(10_000);
  assert.equal(await text(page, '[data-test=review]'), '🃏 Réviser avec les cartes', 'not due at 19:59:40');
  await page.clock.runFor(21_000);
  await page.waitForFunction(() => document.querySelector('[data-test=review]')?.textContent.includes('(1 mot)'));
  assert.equal(await text(page, '[data-test=review]'), '🔁 Révision du jour (1 mot)');
  assert.match(await text(page, '[data-test=greeting]'), /^Bonsoir !/);

  await page.click('[data-test=review]');
  await page.clock.runFor(500);
  await page.waitForSelector('[data-test=review-banner]');
  assert.equal(await page.getAttribute('[data-test=card]', 'data-entry-id'), 'bases.hello');
  assert.match(await text(page, '[data-test=review-text]'), / 1 /);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the streak drops at midnight after a day without XP, no record changing', async () => {
  const { page, context, errors } = await openAt('2026-12-15T23:59:30+01:00', {
    xp: 40, streak: 3, bestStreak: 3, lastDay: '2026-12-14',
    xpByDay: { '2026-12-12': 10, '2026-12-13': 10, '2026-12-14': 20 }, words: {}, sessions: [],
  });
  const stored = await page.evaluate(() => localStorage.getItem('kalemba.progress'));
  assert.equal(await text(page, '[data-test=streak]'), '🔥 3');
  assert.match(await text(page, '[data-test=streak-card]'), /🔥 3/);

  await page.clock.runFor(31_000); // 00:00:01 on the 16th: the last playing day is two days back
  await page.waitForFunction(() => document.querySelector('[data-test=streak]')?.textContent?.trim() === '🔥 0');
  assert.match(await text(page, '[data-test=streak-card]'), /🔥 0/);
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.progress')), stored);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the week chart and the day\'s XP turn to the new day on an open progress page', async () => {
  const { page, context, errors } = await openAt('2026-12-15T23:59:30+01:00', {
    xp: 20, streak: 1, bestStreak: 1, lastDay: '2026-12-15', xpByDay: { '2026-12-15': 20 }, words: {}, sessions: [],
  }, '/progression');
  await page.waitForSelector('[data-test=chart]');
  const lastDay = () => page.$$eval('[data-test=chart-day]', (days) => {
    const day = days.at(-1);
    return `${day.querySelector('[data-test=chart-label]').textContent.trim()} ${day.querySelector('.chart__xp')?.textContent ?? '-'}`;
  });
  assert.equal(await lastDay(), 'Mar. 20');
  assert.equal(await text(page, '[data-test=days-played]'), '1 / 5 jours joués');

  await page.clock.runFor(31_000);
  await page.waitForFunction(() => document.querySelectorAll('[data-test=chart-label]')[6]?.textContent.trim() === 'Mer.');
  assert.equal(await lastDay(), 'Mer. -');
  // Yesterday's play still holds the streak.
  assert.equal(await text(page, '[data-test=streak]'), '🔥 1');
  await page.click('.sidebar a[href="#/"]');
  await page.clock.runFor(500);
  assert.equal(await text(page, '[data-test=goal] .counter-card__figure'), '0 / 50 XP');
  assert.deepEqual(errors, []);
  await context.close();
});
