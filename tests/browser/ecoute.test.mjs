// The listening game played with the keyboard in the built front end, with a fixed random
// source and a recording speech synthesiser: which word is said, when, how fast; the choices,
// the session's records and summary; new sessions on a theme or language change; nothing
// left listening once the page is left.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const codes = ['en', 'fr', 'it', 'es', 'de'];
/** Every built-in word: one object per entry with its five texts. */
const words = readdirSync(join(repo, 'content', 'themes'))
  .filter((f) => f.endsWith('.txt'))
  .flatMap((f) => {
    let section = null;
    const entries = [];
    for (const raw of readFileSync(join(repo, 'content', 'themes', f), 'utf8').split(/\r?\n/)) {
      const line = raw.trim();
      if (line === '[words]' || line === '[sentences]') section = line;
      else if (section === '[words]' && line && !line.startsWith('#')) {
        entries.push(Object.fromEntries(line.split('|').map((text, i) => [codes[i], text.trim()])));
      }
    }
    return entries;
  });
const slug = (text) =>
  text.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
const stripNotes = (text) => text.replace(/\s*\([^)]*\)/g, '').replace(/\s{2,}/g, ' ').trim();

/** The texts in `shown` of the words whose text in `spoken`, without its notes, is `said`. */
const meanings = (said, spoken, shown) => words.filter((w) => stripNotes(w[spoken]) === said).map((w) => w[shown]);

/** Before the page's scripts: the pair, a seeded Math.random (with `seed: null`, one that leaves every shuffle in its order) and a synthesiser that records what it says. */
function init({ voices = [], native = 'fr', target = 'en', seed = 8675309 } = {}) {
  return {
    content: `(() => {
      localStorage.setItem('kalemba.native', '${native}');
      localStorage.setItem('kalemba.target', '${target}');
      let state = ${seed};
      Math.random = ${seed === null} ? () => 0.9999999 : () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let x = state;
        x = Math.imul(x ^ (x >>> 15), x | 1);
        x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
        return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
      };
      window.__spoken = [];
      const voices = ${JSON.stringify(voices)};
      if (voices.length > 0) {
        window.SpeechSynthesisUtterance = class { constructor(text) { this.text = text; } };
      }
      speechSynthesis.getVoices = () => voices;
      speechSynthesis.cancel = () => {};
      speechSynthesis.speak = (u) => {
        window.__spoken.push({ text: u.text, lang: u.lang, rate: u.rate });
        setTimeout(() => u.onend && u.onend(), 40);
      };
    })();`,
  };
}

const spoken = (page) => page.evaluate(() => window.__spoken);
/** Waits for the n-th utterance (counting from 1) and returns it. */
async function utterance(page, n) {
  await page.waitForFunction((count) => window.__spoken.length >= count, n);
  return (await spoken(page))[n - 1];
}
const choiceTexts = (page) => page.$$eval('[data-test=choice] .answer__text', (els) => els.map((e) => e.textContent.trim()));
const choiceClasses = (page) => page.$$eval('[data-test=choice]', (els) => els.map((e) => [e.className.match(/answer--(\w+)/)[1], e.disabled]));

/** The index of the choice meaning the word said. */
async function rightIndex(page, said, spokenLang = 'en', shownLang = 'fr') {
  const texts = await choiceTexts(page);
  const candidates = meanings(said, spokenLang, shownLang);
  const hits = texts.flatMap((text, i) => (candidates.includes(text) ? [i] : []));
  assert.equal(hits.length, 1, `one choice means "${said}" among ${texts.join(', ')}`);
  return hits[0];
}

const near = (a, b) => Math.abs(a - b) < 1e-6;


let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('ten words heard and chosen with the keyboard: 9 / 10, records, summary, replay', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/ecoute`, { init: init() });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  assert.equal(await page.title(), 'Écoute');

  // No voice for English here: the notice, pointing to the settings.
  const notice = await page.waitForSelector('[data-test=no-voice]');
  assert.match(await notice.textContent(), /Aucune voix en anglais n'est installée sur cet ordinateur/);
  assert.equal(await page.getAttribute('[data-test=see-how]', 'href'), '#/reglages');
  assert.equal(await page.textContent('.question__heading'), 'Que signifie ce mot en français ?');

  // The first word is said at once at the normal rate, and not written anywhere.
  let first = await utterance(page, 1);
  assert.equal(first.lang, 'en-GB');
  assert.ok(near(first.rate, 0.9), `rate ${first.rate}`);
  assert.equal(await page.locator('[data-test=reveal-target]').count(), 0);

  // Enter before a choice does nothing; the tortoise says the word slowly.
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('[data-test=next]').count(), 0);
  await page.click('[data-test=slow]');
  const slow = await utterance(page, 2);
  assert.equal(slow.text, first.text);
  assert.ok(near(slow.rate, 0.6), `slow rate ${slow.rate}`);
  await page.keyboard.press('Space');
  assert.ok(near((await utterance(page, 3)).rate, 0.9));

  // The right digit, then another one: the first choice stays.
  let said = first.text;
  const right = await rightIndex(page, said);
  await page.keyboard.press(String(right + 1));
  await page.keyboard.press(String(((right + 1) % 4) + 1));
  assert.deepEqual(await choiceClasses(page), [0, 1, 2, 3].map((i) => [i === right ? 'right' : 'faded', true]));
  assert.equal(await page.textContent('[data-test=reveal-target]'), words.find((w) => stripNotes(w.en) === said).en);
  assert.equal(await page.textContent('[data-test=reveal-native]'), (await choiceTexts(page))[right]);
  // Space still says the word again after the choice.
  await page.keyboard.press('Space');
  assert.equal((await utterance(page, 4)).text, said);

  let count = 4;
  const heard = [said];
  let missed = null;
  for (let position = 1; position < 10; position++) {
    await page.keyboard.press('Enter');
    await page.waitForSelector(`[data-test=question][data-position="${position}"]`);
    said = (await utterance(page, ++count)).text;
    heard.push(said);
    const texts = await choiceTexts(page);
    assert.equal(texts.length, 4);
    assert.equal(new Set(texts.map((t) => t.toLowerCase())).size, 4);
    assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), String(position * 10));
    const right = await rightIndex(page, said);
    // One mistake, on the fifth word: the right choice green, the chosen one red, the others faded.
    const chosen = position === 4 ? (right + 1) % 4 : right;
    if (position === 4) missed = `bases.${slug(words.find((w) => stripNotes(w.en) === said).en)}`;
    await page.keyboard.press(String(chosen + 1));
    await page.waitForSelector('[data-test=next]');
    if (position === 4) {
      assert.deepEqual(
        await choiceClasses(page),
        [0, 1, 2, 3].map((i) => [i === right ? 'right' : i === chosen ? 'wrong' : 'faded', true]),
      );
      await page.evaluate(() => document.activeElement?.blur());
      await page.waitForTimeout(450); // the button's pop and the shake
      saveShot(await page.screenshot(), 'ecoute-play.png');
    }
  }
  assert.equal(new Set(heard).size, 10);
  await page.keyboard.press('Enter');

  await page.waitForSelector('[data-test=summary]');
  assert.equal(await page.textContent('[data-test=summary-heading]'), 'Extraordinaire !');
  assert.equal((await page.textContent('[data-test=summary-score]')).trim(), '9 / 10 réponses justes (90 %)');
  assert.equal((await page.textContent('[data-test=summary-xp]')).trim(), '⭐ +100 XP');
  await page.waitForTimeout(500); // the summary's pop
  saveShot(await page.screenshot(), 'ecoute-summary.png');

  const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.equal(progress.xp, 100);
  assert.deepEqual(progress.sessions.map(({ at, ...rest }) => rest), [{ game: 'ecoute', lang: 'en', score: 9, total: 10, xp: 100 }]);
  const records = Object.entries(progress.words);
  assert.equal(records.length, 10);
  assert.ok(records.every(([key, r]) => key.startsWith('en:bases.') && r.seen === 1));
  assert.equal(records.filter(([, r]) => r.correct === 0).length, 1);
  assert.equal(progress.words[`en:${missed}`]?.correct, 0);
  // Keys do nothing on the summary.
  await page.keyboard.press('1');
  await page.keyboard.press('Space');
  assert.equal((await spoken(page)).length, count);

  // Replay: a new session, its first word said.
  await page.click('[data-test=replay]');
  await page.waitForSelector('[data-test=question][data-position="0"]');
  said = (await utterance(page, ++count)).text;
  assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), '0');
  await page.keyboard.press(String((await rightIndex(page, said)) + 1));
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=question][data-position="1"]');
  count++;

  // Another theme: a new session on its words. The same theme again changes nothing.
  await page.click('[data-test=picker-chip]');
  await page.click('[data-test=picker-panel] [data-theme=couleurs]');
  await page.waitForSelector('[data-test=question][data-position="0"]');
  said = (await utterance(page, ++count)).text;
  assert.ok(words.some((w) => stripNotes(w.en) === said));
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.theme.ecoute')), 'couleurs');
  await page.keyboard.press(String((await rightIndex(page, said)) + 1));
  await page.click('[data-test=picker-chip]');
  await page.click('[data-test=picker-panel] [data-theme=couleurs]');
  assert.equal(await page.locator('[data-test=next]').count(), 1);
  await page.waitForTimeout(200);
  assert.equal((await spoken(page)).length, count);

  // Swapping the languages: a new session, French words said for an English speaker.
  await page.click('.header__swap');
  const swapped = await utterance(page, ++count);
  assert.equal(await page.textContent('.question__heading'), 'What does this word mean in English?');
  assert.equal(swapped.lang, 'fr-FR');
  assert.equal(await page.locator('[data-test=next]').count(), 0);
  assert.match(await page.textContent('[data-test=no-voice]'), /No French voice is installed/);
  await page.keyboard.press(String((await rightIndex(page, swapped.text, 'fr', 'en')) + 1));
  assert.equal(await page.locator('.answer--right').count(), 1);
  assert.equal(await page.locator('.answer--wrong').count(), 0);

  // Leaving the page: its keys and speech go with it.
  const before = await page.evaluate(() => localStorage.getItem('kalemba.progress'));
  await page.click('[data-test=back]');
  await page.waitForFunction(() => location.hash === '#/');
  for (const key of ['Enter', '1', '2', 'Space']) await page.keyboard.press(key);
  await page.waitForTimeout(200);
  assert.equal((await spoken(page)).length, count);
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.progress')), before);
  assert.deepEqual(errors, []);
  await context.close();
});

test('with a system voice for the target language there is no notice', async () => {
  const voices = [{ name: 'Test English', lang: 'en-GB', localService: true, default: true, voiceURI: 'test-en' }];
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/ecoute`, { init: init({ voices }) });
  await page.waitForSelector('[data-test=question]');
  await utterance(page, 1);
  await page.waitForTimeout(200);
  assert.equal(await page.locator('[data-test=no-voice]').count(), 0);
  // The same page without that voice shows it: the notice follows the voices of the language.
  await page.click('.header__swap');
  await page.waitForSelector('[data-test=no-voice]');
  assert.match(await page.textContent('[data-test=no-voice]'), /No French voice is installed/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('no wrong choice is heard like the word: Spanish "hola" is not offered as both "hello" and "hi"', async () => {
  // Every shuffle keeps its order: the first question is "hello" (hola), whose next theme words
  // are "hi" (hola again), "good evening" and "good night".
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/ecoute`, {
    init: init({ native: 'en', target: 'es', seed: null }),
  });
  await page.waitForSelector('[data-test=question][data-position="0"]');
  const said = (await utterance(page, 1)).text;
  assert.equal(said, 'hola');
  assert.deepEqual(meanings(said, 'es', 'en').sort(), ['hello', 'hi']);
  const texts = await choiceTexts(page);
  assert.equal(texts.length, 4);
  assert.deepEqual(texts.filter((t) => ['hello', 'hi'].includes(t)), ['hello'], texts.join(', '));
  await page.keyboard.press(String((await rightIndex(page, said, 'es', 'en')) + 1));
  assert.equal(await page.locator('.answer--right').count(), 1);
  assert.equal(await page.locator('.answer--wrong').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
