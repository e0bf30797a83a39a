// The shell in a plain browser: navigation of version 1.0.0, the route guard, the 404 page,
// the header's language pair driving the interface language, the home page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

const url = process.env.KALEMBA_URL;
let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const navLabels = (page) => page.$$eval('.sidebar .nav-entry__label', (els) => els.map((e) => e.textContent.trim()));

test('version 1.0.0 shows exactly its navigation and four game cards', async () => {
  const { page, context, errors } = await openPage(browser, url);
  await page.waitForSelector('.sidebar');
  assert.deepEqual(await navLabels(page), ['Accueil', 'Cartes', 'Jeu de liens', 'Phrases', 'Écoute', 'Progression', 'Réglages']);
  assert.deepEqual(await page.$$eval('.game-card', (els) => els.map((e) => e.dataset.test)),
    ['game-cartes', 'game-liens', 'game-traduction', 'game-ecoute']);
  assert.equal(await page.$('.hero ~ section [data-test=path]'), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test('unavailable routes land on the home page; an unknown path shows the 404 page', async () => {
  const { page, context } = await openPage(browser, url);
  await page.waitForSelector('.sidebar');
  const unavailable = ['/jeux/memoire', '/listes', '/listes/abc', '/niveau', '/jeux/grammaire', '/jeux/production'];
  // Routes match without regard to case: the guard does too.
  const capitals = ['/Listes', '/jeux/Memoire', '/JEUX/DICTEE', '/Niveau', '/jeux/Production', '/LISTES/abc'];
  for (const path of [...unavailable, ...capitals]) {
    await page.evaluate((p) => { location.hash = `#${p}`; }, path);
    await page.waitForFunction(() => location.hash === '#/', null, { timeout: 5_000 }).catch(() => {});
    assert.equal(await page.evaluate(() => location.hash), '#/', path);
  }
  await page.evaluate(() => { location.hash = '#/nulle-part'; });
  await page.waitForSelector('.error-page__code');
  assert.equal(await page.textContent('.error-page__code'), '404');
  assert.equal(await page.textContent('.error-page__status'), 'Page not found: /nulle-part');
  await page.click('text=Go back home');
  await page.waitForSelector('.sidebar');
  await context.close();
});

test('the header pair changes the interface language live while uiLang is "auto"', async () => {
  const { page, context } = await openPage(browser, url);
  await page.waitForSelector('.sidebar');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.uilang')), 'auto');
  assert.equal((await navLabels(page))[0], 'Accueil');
  await page.click('.header__swap');
  assert.equal((await navLabels(page))[0], 'Home');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.native')), 'en');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.target')), 'fr');
  // Choosing on one side the other side's language moves the other side along.
  await page.click('[aria-label="My language"]');
  await page.click('.lang-select__option:has-text("French")');
  assert.equal((await navLabels(page))[0], 'Accueil');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.target')), 'en');
  await context.close();
});

test('settings survive a reload, and a stored Italian native language is repaired on 1.0.0', async () => {
  const { page, context } = await openPage(browser, url, {
    init: () => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('kalemba.native', 'it');
        localStorage.setItem('kalemba.target', 'en');
        localStorage.setItem('kalemba.goal', '100');
      }
    },
  });
  await page.waitForSelector('.sidebar');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.native')), 'fr');
  assert.equal(await page.textContent('[data-test=goal] .counter-card__figure'), '0 / 100 XP');
  await page.click('.header__swap');
  await page.reload();
  await page.waitForSelector('.sidebar');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.native')), 'en');
  assert.equal(await page.textContent('[data-test=pair]'), 'English → French');
  await context.close();
});

test('the greeting follows the local hour', async () => {
  const cases = [['05:59', 'Salut, oiseau de nuit'], ['06:00', 'Bonjour'], ['17:59', 'Bonjour'], ['18:00', 'Bonsoir']];
  for (const [time, greeting] of cases) {
    const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Europe/Brussels' });
    const page = await context.newPage();
    await page.clock.setFixedTime(new Date(`2026-12-15T${time}:00+01:00`));
    await page.goto(url);
    await page.waitForSelector('[data-test=greeting]');
    assert.equal((await page.textContent('[data-test=greeting]')).trim(), `${greeting}\u00a0! C'est l'heure de jouer`, time);
    await context.close();
  }
  // In English the exclamation mark follows the word.
  const context = await browser.newContext({ locale: 'en-GB', timezoneId: 'Europe/Brussels' });
  const page = await context.newPage();
  await page.addInitScript(() => localStorage.setItem('kalemba.uilang', 'en'));
  await page.clock.setFixedTime(new Date('2026-12-15T05:59:00+01:00'));
  await page.goto(url);
  await page.waitForSelector('[data-test=greeting]');
  assert.match((await page.textContent('[data-test=greeting]')).trim(), /^Hello, night owl! \S/);
  await context.close();
});

test('with today\'s XP above the goal the ring is full and the goal is reached', async () => {
  const { page, context } = await openPage(browser, url, {
    init: () => {
      const d = new Date();
      const day = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
      localStorage.setItem('kalemba.progress', JSON.stringify({ xp: 80, streak: 1, bestStreak: 1, lastDay: day, xpByDay: { [day]: 80 }, words: {}, sessions: [] }));
    },
  });
  await page.waitForSelector('[data-test=goal-reached]');
  assert.equal(await page.getAttribute('.ring__arc', 'data-fraction'), '1');
  assert.equal(await page.textContent('[data-test=xp]'), '⭐ 80 XP');
  await context.close();
});
