// The translation game played with the keyboard in the built front end, with a fixed random
// source: tiles assembled without punctuation, a wrong answer taken again in the other mode,
// blank answers, the remembered mode, and German typed with "ss" for "ß".
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const codes = ['en', 'fr', 'it', 'es', 'de'];
/** The sentences of the basics theme, one object per entry with its five texts. */
const sentences = (() => {
  let section = null;
  const entries = [];
  for (const raw of readFileSync(join(repo, 'content', 'themes', 'bases.txt'), 'utf8').split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '[words]' || line === '[sentences]') section = line;
    else if (section === '[sentences]' && line && !line.startsWith('#')) {
      entries.push(Object.fromEntries(line.split('|').map((text, i) => [codes[i], text.trim()])));
    }
  }
  return entries;
})();
/** The target text of the basics sentence shown in French. */
function expectedFor(prompt, target) {
  const found = sentences.filter((s) => s.fr === prompt);
  assert.equal(found.length, 1, `one sentence reads "${prompt}"`);
  return found[0][target];
}
const tokenize = (text) =>
  text
    .replace(/[’‘`]/g, "'")
    .split(/\s+/)
    .map((w) => w.replace(/[¿¡?!.,;:"«»()…]/g, ''))
    .filter((w) => w !== '');

function init(target, storage = {}) {
  return {
    content: `(() => {
      const entries = ${JSON.stringify({ 'kalemba.native': 'fr', 'kalemba.target': target, ...storage })};
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      let state = 1234567;
      Math.random = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let x = state;
        x = Math.imul(x ^ (x >>> 15), x | 1);
        x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
        return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
      };
      window.__spoken = [];
      speechSynthesis.cancel = () => {};
      speechSynthesis.speak = (u) => {
        window.__spoken.push(u.text);
        setTimeout(() => u.onend && u.onend(), 40);
      };
    })();`,
  };
}

const prompt = (page) => page.textContent('[data-test=prompt]');
const checkDisabled = (page) => page.$eval('[data-test=check]', (b) => b.disabled);

/** Chooses the tiles of `words` in order, each focused and pressed with Space. */
async function assemble(page, words) {
  for (const word of words) {
    const index = await page.$$eval(
      '[data-test=tile]',
      (tiles, w) => tiles.findIndex((t) => !t.disabled && t.textContent.trim() === w),
      word,
    );
    assert.ok(index >= 0, `a free tile "${word}"`);
    await page.locator('[data-test=tile]').nth(index).focus();
    await page.keyboard.press('Space');
  }
}

/** Types a text into the answer field, which holds the focus. */
async function typeAnswer(page, text) {
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.test), 'type-field');
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('eight sentences with the keyboard: tiles, a wrong answer taken again by typing, the summary', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/traduction`, { init: init('en') });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=prompt]');
  assert.equal(await page.title(), 'Phrases à traduire');
  assert.equal(await page.getAttribute('[data-test=mode-assemble]', 'aria-pressed'), 'true');
  assert.equal(await page.getAttribute('[data-test=mode-type]', 'aria-pressed'), 'false');
  assert.equal((await page.textContent('.prompt__heading')).trim(), 'Traduisez en anglais');

  // Sentence 1: nothing to check yet, then the right words from the tiles.
  let expected = expectedFor(await prompt(page), 'en');
  let words = tokenize(expected);
  assert.equal(await page.locator('[data-test=tile]').count(), words.length + 2);
  assert.equal(await checkDisabled(page), true);
  assert.equal(await page.textContent('[data-test=answer-zone]'), 'Touchez les mots pour construire la phrase');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('[data-test=feedback]').count(), 0);

  await assemble(page, words.slice(0, -1));
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForTimeout(200);
  saveShot(await page.screenshot(), 'traduction-play.png');
  await assemble(page, words.slice(-1));
  assert.deepEqual(await page.$$eval('[data-test=chosen-tile]', (t) => t.map((x) => x.textContent.trim())), words);
  assert.match(expected, /[.?!]$/);
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=feedback]');
  assert.equal(await page.textContent('.feedback__verdict'), 'Parfait !');
  assert.equal(await page.textContent('[data-test=expected]'), expected);
  assert.match(await page.getAttribute('[data-test=feedback]', 'class'), /feedback--right/);
  // The tiles do nothing once judged; Enter goes on.
  await page.locator('[data-test=chosen-tile]').first().dispatchEvent('click');
  assert.equal(await page.locator('[data-test=chosen-tile]').count(), words.length);
  const first = await prompt(page);
  await page.keyboard.press('Enter');
  await page.waitForFunction((p) => document.querySelector('[data-test=prompt]').textContent !== p, first);
  assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), '13');

  // Sentence 2: a drawn word alone is wrong; the other mode deals the sentence again to answer anew.
  const second = await prompt(page);
  expected = expectedFor(second, 'en');
  words = tokenize(expected);
  const extra = (await page.$$eval('[data-test=tile]', (t) => t.map((x) => x.textContent.trim()))).find((w) => !words.includes(w));
  await assemble(page, [extra]);
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=feedback]');
  assert.equal(await page.textContent('.feedback__verdict'), 'Pas tout à fait…');
  assert.match(await page.getAttribute('[data-test=answer-zone]', 'class'), /is-wrong/);
  await page.locator('[data-test=mode-type]').focus();
  await page.keyboard.press('Space');
  await page.waitForSelector('[data-test=type-field]');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.translate.mode')), 'type');
  assert.equal(await page.getAttribute('[data-test=mode-type]', 'aria-pressed'), 'true');
  assert.equal(await page.locator('[data-test=feedback]').count(), 0);
  assert.equal(await prompt(page), second);
  assert.equal(await page.getAttribute('[data-test=type-field]', 'placeholder'), 'En anglais…');

  // A blank answer cannot be checked, by the button or by Enter.
  await page.waitForFunction(() => document.activeElement?.dataset.test === 'type-field');
  await typeAnswer(page, '   ');
  assert.equal(await checkDisabled(page), true);
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('[data-test=feedback]').count(), 0);
  await typeAnswer(page, expected.replace(/[.?!]$/, ''));
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=feedback]');
  assert.equal(await page.textContent('.feedback__verdict'), 'Parfait !');
  assert.equal(await page.getAttribute('[data-test=type-field]', 'readonly'), '');

  // Sentences 3 to 8 typed.
  for (let position = 2; position < 8; position++) {
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=check]');
    await page.waitForFunction(() => document.activeElement?.dataset.test === 'type-field');
    assert.equal(await page.inputValue('[data-test=type-field]'), '');
    await typeAnswer(page, expectedFor(await prompt(page), 'en'));
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=next]');
  }
  await page.keyboard.press('Enter');

  await page.waitForSelector('[data-test=summary]');
  assert.equal(await page.textContent('[data-test=summary-heading]'), 'Très bien joué !');
  // The sentence answered wrong counts with that answer only, not with the one typed after it (70 XP and the bonus).
  assert.equal((await page.textContent('[data-test=summary-score]')).trim(), '7 / 8 réponses justes (88 %)');
  assert.equal((await page.textContent('[data-test=summary-xp]')).trim(), '⭐ +80 XP');
  await page.waitForTimeout(500); // the summary's pop
  saveShot(await page.screenshot(), 'traduction-summary.png');
  const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.deepEqual(progress.sessions.map(({ at, ...rest }) => rest), [{ game: 'traduction', lang: 'en', score: 7, total: 8, xp: 80 }]);
  assert.deepEqual(progress.words, {});
  // Each checked sentence was read aloud (automatic speech is on by default).
  assert.equal((await page.evaluate(() => window.__spoken)).length, 9);

  // The mode is remembered: a new page opens in type mode, its field focused.
  await page.reload();
  await page.waitForSelector('[data-test=type-field]');
  assert.equal(await page.getAttribute('[data-test=mode-type]', 'aria-pressed'), 'true');
  await page.waitForFunction(() => document.activeElement?.dataset.test === 'type-field');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a sentence counts with its first answer only, however often a mode chip deals it again', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/traduction`, { init: init('en') });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=prompt]');
  const expected = expectedFor(await prompt(page), 'en');
  const xp = () => page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress') ?? '{"xp":0}').xp);
  for (const mode of ['assemble', 'type', 'assemble', 'type']) {
    await page.click(`[data-test=mode-${mode}]`);
    if (mode === 'type') {
      await page.waitForFunction(() => document.activeElement?.dataset.test === 'type-field');
      await typeAnswer(page, expected);
    } else {
      await page.waitForSelector('[data-test=tile]');
      await assemble(page, tokenize(expected));
    }
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=feedback]');
    assert.equal(await page.textContent('.feedback__verdict'), 'Parfait !', mode);
    assert.equal(await xp(), 10, `after answering again in ${mode} mode`);
  }
  // The next sentence earns its own.
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=check]');
  await typeAnswer(page, expectedFor(await prompt(page), 'en'));
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=feedback]');
  assert.equal(await xp(), 20);

  // A wrong answer shows the right one; dealt again by a chip, copying it earns nothing.
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=check]');
  await typeAnswer(page, 'zzz');
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=feedback]');
  assert.equal(await page.textContent('.feedback__verdict'), 'Pas tout à fait…');
  const shown = await page.textContent('[data-test=expected]');
  for (const mode of ['assemble', 'type']) {
    await page.click(`[data-test=mode-${mode}]`);
    if (mode === 'type') {
      await page.waitForFunction(() => document.activeElement?.dataset.test === 'type-field');
      await typeAnswer(page, shown);
    } else {
      await page.waitForSelector('[data-test=tile]');
      await assemble(page, tokenize(shown));
    }
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=feedback]');
    assert.equal(await page.textContent('.feedback__verdict'), 'Parfait !', mode);
    assert.equal(await xp(), 20, `the copied answer in ${mode} mode`);
  }

  assert.deepEqual(errors, []);
  await context.close();
});

test('German: "Ich heiße Anna." typed with "ss" and without the full stop is right, with accents', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/traduction`, {
    init: init('de', { 'kalemba.translate.mode': 'type' }),
  });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=type-field]');
  assert.equal((await page.textContent('.prompt__heading')).trim(), 'Traduisez en allemand');

  // Sessions are played, every sentence right, until the sentence comes up.
  let found = false;
  for (let session = 0; session < 15 && !found; session++) {
    if (session > 0) {
      await page.click('[data-test=replay]');
      await page.waitForSelector('[data-test=type-field]');
    }
    let answered = 0;
    while (await page.locator('[data-test=summary]').count() === 0) {
      await page.waitForFunction(() => document.activeElement?.dataset.test === 'type-field');
      const shown = await prompt(page);
      if (shown === "Je m'appelle Anna.") {
        assert.equal(expectedFor(shown, 'de'), 'Ich heiße Anna.');
        found = true;
        await typeAnswer(page, 'Ich heisse Anna');
        await page.keyboard.press('Enter');
        await page.waitForSelector('[data-test=feedback]');
        assert.equal(await page.textContent('.feedback__verdict'), 'Correct — attention aux accents !');
        assert.match(await page.getAttribute('[data-test=feedback]', 'class'), /feedback--right/);
        assert.equal(await page.textContent('[data-test=expected]'), 'Ich heiße Anna.');
      } else {
        await typeAnswer(page, expectedFor(shown, 'de'));
        await page.keyboard.press('Enter');
        await page.waitForSelector('[data-test=feedback]');
      }
      answered++;
      await page.keyboard.press('Enter');
      await page.waitForFunction(
        (p) => document.querySelector('[data-test=summary]') || document.querySelector('[data-test=prompt]')?.textContent !== p,
        shown,
      );
    }
    // Every answer counted right, the one with "ss" included.
    assert.equal((await page.textContent('[data-test=summary-score]')).trim(), `${answered} / ${answered} réponses justes (100 %)`);
  }
  assert.ok(found, 'the sentence came up');
  assert.deepEqual(errors, []);
  await context.close();
});
