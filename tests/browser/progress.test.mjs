// The progress page of the built front end, fresh and with a learner's history, in French and
// in English. With KALEMBA_SCREENSHOTS set, the seeded pages are also saved as
// docs/screenshots/progress-fr.png and progress-en.png.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

// Wednesday 5 March 2025, 16:20 in Brussels.
const now = new Date('2025-03-05T15:20:00Z');
// With KALEMBA_SCREENSHOTS set, the pictures of docs/screenshots/ are refreshed.
const shots = process.env.KALEMBA_SCREENSHOTS ? join(import.meta.dirname, '..', '..', 'docs', 'screenshots') : null;

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

/** A learner two weeks in: XP on five of the last seven days, some words mastered, a few weak. */
function history(target) {
  const day = (n) => {
    const d = new Date(2025, 2, 5 - n, 12);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  const at = (n, h, m) => new Date(2025, 2, 5 - n, h, m).getTime();
  const words = {};
  const put = (ids, rec) => ids.forEach((id) => (words[`${target}:${id}`] = rec));
  put(['couleurs.red', 'couleurs.blue', 'couleurs.green', 'couleurs.yellow', 'couleurs.black', 'couleurs.white',
    'maison.house', 'maison.bed', 'maison.door', 'bases.hello', 'bases.thank-you', 'bases.yes', 'bases.no',
    'nombres.one', 'nombres.two', 'nombres.three', 'animaux.dog', 'animaux.cat'], { box: 4, due: 0, seen: 4, correct: 4 });
  put(['couleurs.pink', 'couleurs.purple', 'maison.window', 'maison.table', 'bases.please', 'nombres.four',
    'nombres.five', 'animaux.bird', 'famille.mother', 'famille.father', 'nourriture.bread', 'voyage.ticket'],
  { box: 2, due: 0, seen: 3, correct: 3 });
  Object.assign(words, {
    [`${target}:maison.kitchen`]: { box: 0, due: 0, seen: 5, correct: 1 },
    [`${target}:couleurs.orange`]: { box: 1, due: 0, seen: 4, correct: 2 },
    [`${target}:maison.chair`]: { box: 1, due: 0, seen: 2, correct: 1 },
    [`${target}:nombres.seven`]: { box: 0, due: 0, seen: 3, correct: 1 },
    [`${target}:famille.brother`]: { box: 2, due: 0, seen: 5, correct: 4 },
  });
  return {
    xp: 1180, streak: 9, bestStreak: 9, lastDay: day(0),
    xpByDay: { [day(0)]: 90, [day(1)]: 40, [day(2)]: 120, [day(4)]: 60, [day(5)]: 25, [day(7)]: 80 },
    words,
    sessions: [
      { game: 'cartes', lang: target, score: 9, total: 10, xp: 100, at: at(0, 15, 42) },
      { game: 'ecoute', lang: target, score: 6, total: 8, xp: 60, at: at(1, 19, 5) },
      { game: 'liens', lang: target, score: 8, total: 8, xp: 90, at: at(2, 8, 30) },
      { game: 'traduction', lang: target, score: 3, total: 6, xp: 30, at: at(2, 12, 14) },
      { game: 'cartes', lang: target, score: 5, total: 10, xp: 50, at: at(4, 18, 47) },
      { game: 'liens', lang: target, score: 7, total: 8, xp: 80, at: at(5, 21, 3) },
    ],
  };
}

function seeding({ native, target, progress }) {
  return `(() => {
    if (location.protocol === 'about:') return;
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    localStorage.clear();
    localStorage.setItem('kalemba.native', ${JSON.stringify(native)});
    localStorage.setItem('kalemba.target', ${JSON.stringify(target)});
    localStorage.setItem('kalemba.uilang', 'auto');
    ${progress ? `localStorage.setItem('kalemba.progress', ${JSON.stringify(JSON.stringify(progress))});` : ''}
  })();`;
}

async function progressPage(options) {
  const { page, context, errors } = await openPage(browser, 'about:blank', { init: seeding(options) });
  await page.clock.setFixedTime(now);
  await page.goto(`${process.env.KALEMBA_URL}#/progression`);
  await page.waitForSelector('[data-test=chart]');
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  return { page, context, errors };
}

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));

test('a fresh learner sees an empty progress page', async () => {
  const { page, context, errors } = await progressPage({ native: 'fr', target: 'en' });
  assert.equal(await page.title(), 'Progression');
  assert.equal(await page.textContent('[data-test=days-played]'), '0 / 5 jours joués');
  // The 868 A1 words less the 25 spelt the same in French and English, which are never asked.
  assert.equal(await page.textContent('[data-test=stat-mastered] .stat__value'), '0 / 843');
  // Four games in this version: no badge for five different games.
  assert.equal(await page.locator('[data-unlocked=false]').count(), 9);
  assert.equal(await page.locator('[data-test=badge-explorer]').count(), 0);
  assert.equal(await page.locator('[data-test=weak]').count(), 0);
  const bars = await page.$$eval('[data-test=chart-bar]', (els) => els.map((e) => [e.style.height, e.classList.contains('is-faint')]));
  assert.deepEqual(bars, Array(7).fill(['4%', true]));
  assert.deepEqual(await texts(page, '[data-test=chart-label]'), ['Jeu.', 'Ven.', 'Sam.', 'Dim.', 'Lun.', 'Mar.', 'Mer.']);
  assert.equal(await page.textContent('[data-test=no-games]'), "Aucune partie pour l'instant — lancez un jeu !");
  assert.deepEqual(errors, []);
  await context.close();
});

for (const [lang, native, target, days, weakTitle] of [
  ['fr', 'fr', 'en', '5 / 5 jours joués', 'Mes points faibles — Anglais'],
  ['en', 'en', 'fr', '5 / 5 days played', 'My weak spots — French'],
]) {
  test(`a learner's progress in the ${lang} interface`, async () => {
    const { page, context, errors } = await progressPage({ native, target, progress: history(target) });
    assert.equal(await page.textContent('[data-test=days-played]'), days);
    assert.equal(await page.textContent('[data-test=weak] h2'), weakTitle);
    assert.equal(await page.locator('[data-test=weak-word]').count(), 5);
    assert.equal(await page.getAttribute('[data-test=chart]', 'data-scale'), '120');
    assert.equal(await page.locator('[data-test=last-game]').count(), 6);
    // Tooltips carry the badge descriptions; locked badges are greyed out.
    const first = page.locator('[data-test=badge-first]');
    assert.equal(await first.getAttribute('data-unlocked'), 'true');
    const locked = page.locator('[data-test=badge-streak30]');
    assert.equal(await locked.getAttribute('data-unlocked'), 'false');
    assert.match(await locked.evaluate((e) => getComputedStyle(e).filter), /grayscale\(1\)/);
    assert.deepEqual(errors, []);
    if (shots) {
      // The page scrolls inside the layout's main area: grow the window to its full height.
      const overflow = await page.$eval('main', (m) => m.scrollHeight - m.clientHeight);
      await page.setViewportSize({ width: 1280, height: 820 + overflow });
      await page.screenshot({ path: join(shots, `progress-${lang}.png`) });
    }
    await context.close();
  });
}
