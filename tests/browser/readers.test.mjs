// What a screen reader meets, and what the level-up card covers, in the built front end: the
// placement test taken with the keyboard (the word in its language, each verdict read out, the
// focus moving on), a verdict read with its answer in the language learnt and followed, not cut
// off, by the level it brought, the card of that level leaving the game usable beneath it, and
// the list page (its import box named, its fields in their languages, its tabs).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launchChromium } from '../support/chromium.mjs';
import { open } from './a11y-support.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The English text of each French sentence of the basics theme. */
const englishOf = (() => {
  const map = new Map();
  let section = null;
  for (const raw of readFileSync(join(repo, 'content', 'themes', 'bases.txt'), 'utf8').split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '[words]' || line === '[sentences]') section = line;
    else if (section === '[sentences]' && line && !line.startsWith('#')) {
      const [en, fr] = line.split('|').map((f) => f.trim());
      map.set(fr, en);
    }
  }
  return map;
})();

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const focused = (page) => page.evaluate(() => document.activeElement?.getAttribute('data-test') ?? null);
/** The messages of the live region, each with the texts it reads in another language. */
const announced = (page) =>
  page.$$eval('[data-test=announcer] p', (messages) =>
    messages.map((m) => ({ text: m.textContent.trim(), foreign: [...m.querySelectorAll('[lang]')].map((s) => `${s.lang}:${s.textContent}`) })),
  );

test('the placement test with the keyboard: the word in its language, each verdict read out, the focus on "next", then on the next question', async () => {
  const { page, context, errors } = await open(browser, process.env.KALEMBA_URL_LATER, '/niveau');
  await page.click('[data-test=start]');
  let questions = 0;
  for (;;) {
    const shown = await page.waitForSelector('[data-test=question], [data-test=result]');
    if ((await shown.getAttribute('data-test')) === 'result') break;
    const index = Number(await shown.getAttribute('data-index'));
    // The question takes the focus and says which one it is.
    await page.waitForFunction(() => document.activeElement?.dataset.test === 'question');
    assert.match(await shown.getAttribute('aria-label'), new RegExp(`^Question ${index + 1} sur \\d+$`));
    assert.equal(await page.getAttribute('[data-test=word]', 'lang'), 'en');
    const word = (await page.textContent('[data-test=word]')).trim();
    await page.keyboard.press(String((index % 4) + 1));
    // The verdict is read out, the word in English; the focus goes to "next".
    await page.waitForFunction(() => /^(Bonne|Mauvaise) réponse/.test(document.querySelector('[data-test=announcer]').textContent));
    const [verdict] = await announced(page);
    assert.ok(verdict.foreign.includes(`en:${word}`), JSON.stringify(verdict));
    await page.waitForFunction(() => document.activeElement?.dataset.test === 'next');
    await page.keyboard.press('Enter');
    questions++;
  }
  assert.ok(questions >= 10, `${questions} questions`);
  await page.waitForFunction(() => document.activeElement?.dataset.test === 'result');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a right answer that brings a level: the verdict with its English answer, then the level, and the card covers nothing needed', async () => {
  const progress = JSON.stringify({ xp: 95, streak: 0, bestStreak: 0, lastDay: '', xpByDay: {}, words: {}, sessions: [] });
  const { page, context, errors } = await open(browser, process.env.KALEMBA_URL, '/jeux/traduction', {
    storage: { 'kalemba.translate.mode': 'type', 'kalemba.progress': progress },
  });
  await page.waitForSelector('[data-test=type-field]');
  const expected = englishOf.get((await page.textContent('[data-test=prompt]')).trim());
  await page.fill('[data-test=type-field]', expected);
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=levelup]');

  // Both are read, one after the other: the verdict (its answer in English), then the level.
  await page.waitForFunction(() => document.querySelectorAll('[data-test=announcer] p').length === 2);
  await page.waitForTimeout(300);
  const messages = await announced(page);
  assert.equal(messages.length, 2, JSON.stringify(messages));
  assert.match(messages[0].text, new RegExp(`^Parfait\\s! ${expected.replace(/[.?]/g, "\\$&")}$`));
  assert.deepEqual(messages[0].foreign, [`en:${expected}`]);
  assert.match(messages[1].text, /^Niveau 2/);

  // The card leaves the title, the theme picker, the question, the answer and "next" in sight.
  await page.waitForTimeout(400); // its entrance
  const box = (selector) => page.locator(selector).first().boundingBox();
  const card = await box('[data-test=levelup] .levelup__card');
  const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  for (const selector of ['.game h1, h1', '[data-test=picker-chip]', '[data-test=prompt]', '[data-test=type-field]', '[data-test=next]', '[data-test=back]']) {
    assert.equal(overlaps(card, await box(selector)), false, `the card covers ${selector}`);
  }
  // Clicks go through the card, all but its close button.
  const through = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-test=levelup]') === null, {
    x: card.x + 20,
    y: card.y + card.height / 2,
  });
  assert.equal(through, true, 'a click on the card reaches what lies beneath');
  await page.click('[data-test=picker-chip]', { timeout: 2000 });
  await page.waitForSelector('[data-test=picker-panel]');
  await page.click('[data-test=levelup-close]');
  await page.waitForSelector('[data-test=levelup]', { state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the list page: the import box named, the fields in their languages, the tabs with their roles and arrow keys', async () => {
  const lists = [{ id: 'voyage0001', name: 'Voyage', langA: 'fr', langB: 'en', words: [{ id: 'r1', a: 'le chat', b: 'cat' }], sentences: [], updatedAt: 1 }];
  const { page, context, errors } = await open(browser, process.env.KALEMBA_URL_LATER, '/listes/voyage0001', {
    storage: { 'kalemba.lists': JSON.stringify(lists) },
  });
  await page.waitForSelector('[data-test=row]');
  assert.deepEqual(
    await page.$$eval('[data-test=new-a], [data-test=new-b], [data-test=row-a], [data-test=row-b]', (els) => els.map((e) => `${e.dataset.test}:${e.lang}`)),
    ['new-a:fr', 'new-b:en', 'row-a:fr', 'row-b:en'],
  );

  // The import box: named, described by its help, its example in the list's own languages.
  await page.click('[data-test=import-toggle]');
  const box = page.locator('[data-test=import-text]');
  assert.equal(await box.getAttribute('aria-label'), 'Lignes à importer');
  assert.match(await page.textContent(`#${await box.getAttribute('aria-describedby')}`), /^Collez une entrée par ligne/);
  assert.equal(await box.getAttribute('placeholder'), 'le chat;cat\nla maison;house');

  // The tabs: one tab stop, the arrow keys, Home and End choose and focus; the panel is named by its tab.
  const tabState = () =>
    page.$$eval('[role=tab]', (tabs) => tabs.map((t) => `${t.dataset.test}:${t.getAttribute('aria-selected')}:${t.tabIndex}`));
  assert.equal(await page.getAttribute('[data-test=tab-words]', 'aria-controls'), 'list-tab-panel');
  assert.deepEqual(await tabState(), ['tab-words:true:0', 'tab-sentences:false:-1']);
  assert.equal(await page.getAttribute('[role=tabpanel]', 'aria-labelledby'), 'list-tab-words');
  await page.focus('[data-test=tab-words]');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(page), 'tab-sentences');
  assert.deepEqual(await tabState(), ['tab-words:false:-1', 'tab-sentences:true:0']);
  assert.equal(await page.getAttribute('[role=tabpanel]', 'aria-labelledby'), 'list-tab-sentences');
  await page.waitForSelector('[data-test=no-rows]');
  await page.keyboard.press('ArrowRight'); // round to the first
  assert.equal(await focused(page), 'tab-words');
  await page.keyboard.press('End');
  assert.equal(await focused(page), 'tab-sentences');
  await page.keyboard.press('Home');
  assert.equal(await focused(page), 'tab-words');
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual(await tabState(), ['tab-words:false:-1', 'tab-sentences:true:0']);
  assert.deepEqual(errors, []);
  await context.close();
});
