// Every ordered pair of the five languages on the build that offers them all: each game deals a
// full deck, no prompt shows its own answer, stored theme choices that a game cannot use fall
// back to the basics, grammar offers only topics with questions in the target language, and
// speech is asked in the target language.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

const CODES = ['fr', 'en', 'it', 'es', 'de'];
const SPEECH_TAG = { fr: 'fr-FR', en: 'en-GB', it: 'it-IT', es: 'es-ES', de: 'de-DE' };
const PAIRS = CODES.flatMap((native) => CODES.filter((target) => target !== native).map((target) => ({ native, target })));

function init({ native, target }) {
  const list = { id: 'abc', name: 'Liste', langA: native, langB: target, words: [{ id: 'r1', a: 'un', b: 'deux' }], sentences: [], updatedAt: 1 };
  const storage = {
    'kalemba.native': native,
    'kalemba.target': target,
    'kalemba.translate.mode': 'type',
    'kalemba.lists': JSON.stringify([list]),
    // Choices a game cannot use: a list in a game that speaks, a theme without sentences.
    'kalemba.theme.ecoute': 'mes:abc',
    'kalemba.theme.dictee': 'cuisine',
    'kalemba.theme.traduction': 'verbes3',
  };
  return {
    content: `(() => {
      if (!sessionStorage.getItem('seeded')) {
        for (const [key, value] of Object.entries(${JSON.stringify(storage)})) localStorage.setItem(key, value);
        sessionStorage.setItem('seeded', '1');
      }
      window.__spoken = [];
      window.__allSpoken = [];
      speechSynthesis.cancel = () => {};
      speechSynthesis.speak = (u) => {
        window.__spoken.push({ text: u.text, lang: u.lang });
        window.__allSpoken.push(u.lang);
        setTimeout(() => u.onend && u.onend(), 10);
      };
    })();`,
  };
}

/** Two texts a learner would read as the same: case, accents, punctuation and spaces aside. */
const same = (a, b) => {
  const key = (s) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
  return key(a) === key(b);
};
const text = async (page, selector) => (await page.textContent(selector)).trim();
const progressNow = (page) => page.getAttribute('[data-test=progress]', 'aria-valuenow');

async function go(page, path, ready) {
  await page.evaluate((p) => {
    window.__spoken = [];
    location.hash = p;
  }, path);
  await page.waitForSelector(ready);
}

/** The id of the theme the picker marks as current. */
async function currentTheme(page) {
  await page.click('[data-test=picker-chip]');
  const id = await page.getAttribute('[role=option][aria-selected=true]', 'data-theme');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-test=picker-panel]', { state: 'detached' });
  return id;
}

async function spokenLangs(page) {
  return page.evaluate(() => [...new Set(window.__allSpoken)]);
}

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

for (const pair of PAIRS) {
  test(`${pair.native} → ${pair.target}: every game deals a full deck in the right languages`, async () => {
    const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/`, { init: init(pair) });
    await page.waitForSelector('[data-test=splash]', { state: 'detached' });
    const tag = SPEECH_TAG[pair.target];

    // Flash cards: a card in the target language, its meaning behind it, twelve cards.
    await go(page, '/jeux/cartes', '.stage[data-position="0"] [data-test=card]');
    const front = await text(page, '[data-test=front-text]');
    const back = await text(page, '[data-test=back-text]');
    assert.ok(front && back && !same(front, back), `card "${front}" / "${back}"`);
    assert.equal(await page.getAttribute('[data-test=front-text]', 'lang'), pair.target);
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('.stage[data-position="1"]:not(.is-leaving) [data-test=card]');
    assert.equal(await progressNow(page), '8', 'twelve cards');

    // Links: six words in the target language, six meanings, none the same on both sides.
    await go(page, '/jeux/liens', '[data-test=left-column] [data-test=link-item]');
    const side = (column) =>
      page.$$eval(`[data-test=${column}] [data-test=link-item]`, (items) => Object.fromEntries(items.map((i) => [i.dataset.id, i.textContent.trim()])));
    const left = await side('left-column');
    const right = await side('right-column');
    assert.equal(Object.keys(left).length, 6);
    assert.deepEqual(Object.keys(right).sort(), Object.keys(left).sort());
    for (const id of Object.keys(left)) assert.ok(!same(left[id], right[id]), `link ${id}: "${left[id]}"`);

    // Memory: six pairs.
    await go(page, '/jeux/memoire', '[data-test=grid] [data-test=card]');
    assert.equal(await page.locator('[data-test=grid] [data-test=card]').count(), 12);

    // Listening: the stored list (no speech) gives way to the basics; the word is spoken in the
    // target language and is none of its four choices; ten questions.
    await go(page, '/jeux/ecoute', '[data-test=choice]');
    assert.equal(await currentTheme(page), 'bases');
    assert.equal(await page.locator('[data-test=choice]').count(), 4);
    await page.waitForFunction(() => window.__spoken.length > 0);
    const word = await page.evaluate(() => window.__spoken[0]);
    assert.equal(word.lang, tag);
    for (const choice of await page.$$eval('[data-test=choice]', (c) => c.map((x) => x.textContent.replace(/^\s*\d/, '').trim()))) {
      assert.ok(!same(choice, word.text), `spoken "${word.text}" shown as a choice`);
    }
    await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('[data-test=progress]')?.getAttribute('aria-valuenow') === '10');

    // Translation: a theme without sentences gives way to the basics; eight sentences, the
    // expected one not the prompt itself, read in the target language.
    await go(page, '/jeux/traduction', '[data-test=prompt]');
    assert.equal(await currentTheme(page), 'bases');
    const prompt = await text(page, '[data-test=prompt]');
    await page.fill('[data-test=type-field]', '???');
    await page.keyboard.press('Enter');
    const expected = await text(page, '[data-test=expected]');
    assert.ok(!same(prompt, expected), `sentence "${prompt}"`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('[data-test=progress]')?.getAttribute('aria-valuenow') === '13');

    // Dictation: the basics again; six sentences, spoken in the target language, the hint differs.
    await go(page, '/jeux/dictee', '[data-test=field]');
    assert.equal(await currentTheme(page), 'bases');
    await page.waitForFunction(() => window.__spoken.length > 0);
    const sentence = await page.evaluate(() => window.__spoken[0]);
    assert.equal(sentence.lang, tag);
    await page.fill('[data-test=field]', '???');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('[data-test=progress]')?.getAttribute('aria-valuenow') === '17');

    // Grammar: every topic offered has questions in the target language; a game of at most ten.
    await go(page, '/jeux/grammaire', '[data-test=choice]');
    await page.click('[data-test=picker-chip]');
    const counts = await page.$$eval('[role=option] .picker__option-detail', (d) => d.map((x) => Number.parseInt(x.textContent, 10)));
    assert.ok(counts.length > 0 && counts.every((n) => n > 0), `topics ${counts}`);
    const current = await page.$eval('[role=option][aria-selected=true] .picker__option-detail', (d) => Number.parseInt(d.textContent, 10));
    await page.keyboard.press('Escape');
    await page.locator('[data-test=choice]').first().click();
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      (n) => document.querySelector('[data-test=progress]')?.getAttribute('aria-valuenow') === String(Math.round(100 / n)),
      Math.min(10, current),
    );

    // Nothing was ever asked to speak in another language.
    assert.ok((await spokenLangs(page)).length > 0);
    assert.ok((await spokenLangs(page)).every((lang) => lang === tag), `speech in ${await spokenLangs(page)}`);
    assert.deepEqual(errors, []);
    await context.close();
  });
}
