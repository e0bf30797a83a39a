// The placement test in the build of a later version, with a fixed random source: the keys,
// a result adopted, the home page's learning path following it, a second adoption replacing
// the first. With KALEMBA_SCREENSHOTS set, docs/screenshots/placement.png is refreshed.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The French meanings of every English word of the shipped themes. */
function meanings() {
  const dir = join(repo, 'content', 'themes');
  const map = new Map();
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.txt'))) {
    let section = null;
    for (const raw of readFileSync(join(dir, file), 'utf8').split(/\r?\n/)) {
      const line = raw.trim();
      if (line === '[words]' || line === '[sentences]') section = line;
      else if (section === '[words]' && line && !line.startsWith('#')) {
        const [en, fr] = line.split('|').map((f) => f.trim());
        if (!map.has(en)) map.set(en, new Set());
        map.get(en).add(fr);
      }
    }
  }
  return map;
}
const frenchOf = meanings();

/** Before the page's scripts, once per context: a French speaker learning English, a seeded Math.random. */
const init = `(() => {
  if (location.protocol === 'about:') return;
  if (!sessionStorage.getItem('seeded')) {
    sessionStorage.setItem('seeded', '1');
    localStorage.clear();
    localStorage.setItem('kalemba.native', 'fr');
    localStorage.setItem('kalemba.target', 'en');
    localStorage.setItem('kalemba.uilang', 'auto');
  }
  let state = 20250612;
  Math.random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let x = state;
    x = Math.imul(x ^ (x >>> 15), x | 1);
    x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
    return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
  };
})();`;

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const text = (page, selector) => page.$eval(selector, (e) => e.textContent.replace(/\s+/g, ' ').trim());
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

/** The positions (0-based) of the right choice and of the wrong ones of the question shown. */
async function choicesOfQuestion(page) {
  const word = await text(page, '[data-test=word]');
  const choices = await page.$$eval('[data-test=choice] .answer__text', (els) => els.map((e) => e.textContent.trim()));
  const right = choices.flatMap((c, i) => (frenchOf.get(word)?.has(c) ? [i] : []));
  assert.equal(right.length, 1, `one right meaning of « ${word} » among ${choices.join(', ')}`);
  return { word, right: right[0], wrong: choices.map((_, i) => i).filter((i) => i !== right[0]), count: choices.length };
}

/** Answers the fifteen questions after `plan` (a list of true/false), by keyboard or by click. */
async function takeTest(page, plan, { onQuestion } = {}) {
  for (let index = 0; index < plan.length; index++) {
    await page.waitForSelector(`[data-test=question][data-index="${index}"]`);
    const { right, wrong } = await choicesOfQuestion(page);
    const pick = plan[index] ? right : wrong[0];
    if (onQuestion) await onQuestion(index, { right, wrong, pick });
    if (index % 2 === 0) await page.keyboard.press(String(pick + 1));
    else await page.click(`[data-test=choice] >> nth=${pick}`);
    await page.waitForSelector('[data-test=next]');
    if (index === plan.length - 1) assert.match(await text(page, '[data-test=next]'), /^Voir mon niveau ↵$/);
    await page.keyboard.press('Enter');
  }
  await page.waitForSelector('[data-test=result]');
}

async function pathCard(page) {
  await page.waitForSelector('[data-test=path-card]');
  return {
    title: await text(page, '[data-test=path-title]'),
    done: Number(await page.getAttribute('[data-test=path-card]', 'data-done')),
    total: Number(await page.getAttribute('[data-test=path-card]', 'data-total')),
    next: await page.getAttribute('[data-test=path-next]', 'data-theme'),
    level: await text(page, '[data-test=path-next] .path__level'),
  };
}

test('the placement test, adopted twice, moves the learning path of the home page', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/`, { init });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });

  const fresh = await pathCard(page);
  // the theme without words ("conversation", sentences only) is not part of the path: nothing acquired yet
  assert.equal(fresh.done, 0);
  assert.equal(fresh.title, `Mon parcours : 0 / ${fresh.total} thèmes acquis`);
  assert.deepEqual([fresh.next, fresh.level], ['bases', 'A1']);
  assert.ok(fresh.total >= 60, `${fresh.total} themes in the path`);

  await page.click('[data-test=path-level-test]');
  await page.waitForSelector('[data-test=intro]');
  assert.equal(await page.title(), 'Test de niveau');
  assert.equal(
    await text(page, '[data-test=intro-text]'),
    '15 mots de plus en plus difficiles en anglais, pour trouver par où commencer. Cela prend 2 minutes et ne change rien à votre progression.',
  );
  assert.equal(await page.$('[data-test=last]'), null);
  // keys do nothing before the test starts
  await page.keyboard.press('1');
  await page.keyboard.press('Enter');
  assert.ok(await page.$('[data-test=intro]'));

  await page.click('[data-test=start]');
  await page.waitForSelector('[data-test=question][data-index="0"]');
  assert.equal(await text(page, '.question__prompt'), 'Que signifie ce mot en français ?');
  // Enter before an answer and a digit without a choice do nothing
  await page.keyboard.press('Enter');
  await page.keyboard.press('5');
  assert.equal(await page.$('[data-test=next]'), null);
  assert.equal(await page.$$eval('[data-test=choice]:disabled', (els) => els.length), 0);

  // A1: right, right, wrong; A2: right, wrong, wrong; then everything right (the count stops at A2)
  const plan = [true, true, false, true, false, false, true, true, true, true, true, true, true, true, true];
  await takeTest(page, plan, {
    async onQuestion(index, { pick, wrong }) {
      if (index !== 2) return;
      // a second key after the answer changes nothing; the right one is shown, the others dimmed
      await page.keyboard.press(String(pick + 1));
      await page.keyboard.press(String(wrong[1] + 1));
      const states = await page.$$eval('[data-test=choice]', (els) => els.map((e) => e.className.match(/answer--(\w+)/)[1]));
      assert.equal(states.filter((s) => s === 'wrong').length, 1);
      assert.equal(states.filter((s) => s === 'right').length, 1);
      assert.equal(states.filter((s) => s === 'faded').length, 2);
      assert.equal(states[pick], 'wrong');
      assert.equal(await page.$$eval('[data-test=choice]:disabled', (els) => els.length), 4);
      const progress = await page.getAttribute('[data-test=progress]', 'aria-valuenow');
      assert.equal(progress, String(Math.round((2 / 15) * 100)));
    },
  });

  assert.equal(await text(page, '[data-test=start-level]'), 'A2');
  assert.equal(await text(page, '[data-test=result-note]'), 'Les niveaux A1 seront considérés comme acquis dans votre parcours.');
  assert.deepEqual(
    await page.$$eval('[data-test=per-level] li', (els) => els.map((e) => e.textContent.trim())),
    ['A1\u00a0: 2/3', 'A2\u00a0: 1/3', 'B1\u00a0: 3/3', 'B2\u00a0: 3/3', 'C1\u00a0: 3/3'],
  );
  if (process.env.KALEMBA_SCREENSHOTS) {
    await page.waitForTimeout(450);
    saveShot(await page.screenshot(), 'placement.png');
  }
  assert.equal(await stored(page, 'kalemba.placement'), null); // nothing stored before adoption

  await page.click('[data-test=adopt]');
  await page.waitForSelector('[data-test=path-card]');
  assert.equal(await page.evaluate(() => location.hash), '#/');
  const placement = JSON.parse(await stored(page, 'kalemba.placement'));
  assert.deepEqual({ start: placement.start, skipped: placement.skipped }, { start: 'A2', skipped: ['A1'] });
  assert.ok(Math.abs(placement.at - Date.now()) < 60_000);
  const progress = JSON.parse(await stored(page, 'kalemba.progress'));
  assert.equal(progress.xp, 0);
  assert.deepEqual(progress.words, {});

  const adopted = await pathCard(page);
  assert.equal(adopted.done, 18); // the 18 A1 themes, unplayed
  assert.equal(adopted.title, `Mon parcours : ${adopted.done} / ${fresh.total} thèmes acquis`);
  assert.equal(adopted.level, 'A2');
  assert.notEqual(adopted.next, 'bases');

  // "continue" opens the flash cards on the next theme
  await page.click('[data-test=path-continue]');
  await page.waitForFunction(() => location.hash === '#/jeux/cartes');
  assert.equal(await stored(page, 'kalemba.theme.cartes'), adopted.next);

  // A second test, all wrong: it replaces the first result
  await page.goto(`${process.env.KALEMBA_URL_LATER}#/niveau`);
  await page.waitForSelector('[data-test=last]');
  assert.equal(await text(page, '[data-test=last]'), 'Dernier résultat : niveau conseillé A2.');
  await page.click('[data-test=start]');
  await takeTest(page, Array(15).fill(false));
  assert.equal(await text(page, '[data-test=start-level]'), 'A1');
  assert.equal(await text(page, '[data-test=result-note]'), 'Vous commencez par les bases : parfait pour bien démarrer.');
  // "retry" starts a new test from its first question
  await page.click('[data-test=retry]');
  await page.waitForSelector('[data-test=question][data-index="0"]');
  await takeTest(page, [false, false, ...Array(13).fill(true)]); // A1 failed, every other level passed
  assert.equal(await text(page, '[data-test=start-level]'), 'A1');
  await page.click('[data-test=adopt]');
  const again = await pathCard(page);
  assert.deepEqual([again.done, again.next, again.level], [0, 'bases', 'A1']);
  assert.deepEqual(JSON.parse(await stored(page, 'kalemba.placement')).skipped, []);
  await page.click('[data-test=path-level-test]');
  await page.waitForSelector('[data-test=last]');
  assert.equal(await text(page, '[data-test=last]'), 'Dernier résultat : niveau conseillé A1.');

  assert.deepEqual(errors, []);
  await context.close();
});

test('version 1.0.0 has neither the learning path nor the placement test', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/niveau`, { init });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=greeting]');
  assert.equal(await page.evaluate(() => location.hash), '#/');
  assert.equal(await page.$('[data-test=path-card]'), null);
  assert.deepEqual(errors, []);
  await context.close();
});
