// The items answered wrongly in a session: listed in its summary (nothing after a perfect one)
// and dealt again on request, exactly those, as flash cards or in the translation game.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

function init(storage = {}) {
  return {
    content: `(() => {
      const entries = ${JSON.stringify({ 'kalemba.native': 'fr', 'kalemba.target': 'en', ...storage })};
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      let state = 424242;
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
        window.__spoken.push([u.text, u.lang]);
        setTimeout(() => u.onend && u.onend(), 20);
      };
    })();`,
  };
}

/** The English text of a basics sentence shown in French. */
const englishOf = (() => {
  const map = new Map();
  let section = null;
  for (const raw of readFileSync(new URL('../../content/themes/bases.txt', import.meta.url), 'utf8').split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('[')) section = line;
    else if (section === '[sentences]' && line && !line.startsWith('#')) {
      const [en, fr] = line.split('|').map((t) => t.trim());
      map.set(fr, en);
    }
  }
  return (fr) => map.get(fr);
})();

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

/** Plays a flash-card deck to its end; `wrongOnce` cards are not known the first time. */
async function playCards(page, wrongOnce) {
  const missed = [];
  for (let position = 0; ; position++) {
    const card = await page.waitForSelector(`.stage[data-position="${position}"]:not(.is-leaving) [data-test=card], [data-test=summary]`);
    if ((await card.getAttribute('data-test')) === 'summary') break;
    const id = await card.getAttribute('data-entry-id');
    const front = (await page.textContent('[data-test=front-text]')).trim();
    await page.keyboard.press('Space');
    const back = (await page.textContent('[data-test=back-text]')).trim();
    if (wrongOnce(position) && !missed.some((m) => m.id === id)) {
      missed.push({ id, target: front, native: back });
      await page.keyboard.press('ArrowLeft');
    } else {
      await page.keyboard.press('ArrowRight');
    }
  }
  return missed;
}

const listed = (page) =>
  page.$$eval('[data-test=missed-item]', (items) =>
    items.map((li) => ({
      id: li.dataset.id,
      target: li.querySelector('[data-test=missed-target]').textContent.trim(),
      native: li.querySelector('[data-test=missed-native]')?.textContent.trim() ?? '',
    })),
  );

test('flash cards: two misses are listed with a listen button, and "practise these now" deals exactly them', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/cartes`, { init: init() });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  const missed = await playCards(page, (position) => position === 1 || position === 4);
  assert.equal(missed.length, 2);
  // Each missed card came back once and was known then: still listed, once.
  assert.deepEqual(await listed(page), missed);
  assert.equal(await page.textContent('.missed__title'), 'À revoir\u00a0: 2 mots manqués');
  assert.equal(await page.locator('[data-test=missed] [data-test=listen]').count(), 2);
  await page.locator('[data-test=missed] [data-test=listen]').nth(1).click();
  // Spoken in the target language (a parenthesised note is not read).
  const spokenText = missed[1].target.replace(/\s*\([^)]*\)/g, '').trim();
  assert.deepEqual(await page.evaluate(() => window.__spoken.at(-1)), [spokenText, 'en-GB']);

  await page.click('[data-test=practise]');
  await page.waitForSelector('[data-test=practice-banner]');
  assert.match(page.url(), /#\/jeux\/cartes\?mots=/);
  assert.equal((await page.textContent('[data-test=practice-banner]')).trim(), 'Entraînement\u00a0: 2 mots manqués');
  // The practice deck: exactly the two missed words, each once; played perfectly, nothing is listed.
  const dealt = new Set();
  for (let position = 0; position < 2; position++) {
    const card = await page.waitForSelector(`.stage[data-position="${position}"]:not(.is-leaving) [data-test=card]`);
    dealt.add(await card.getAttribute('data-entry-id'));
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowRight');
  }
  await page.waitForSelector('[data-test=summary]');
  assert.deepEqual([...dealt].sort(), missed.map((m) => m.id).sort());
  assert.equal(await page.textContent('[data-test=summary-score] strong'), '2 / 2');
  assert.equal(await page.locator('[data-test=missed]').count(), 0);

  // Replay deals the practice deck again; choosing a theme leaves it.
  await page.click('[data-test=replay]');
  await page.waitForSelector('.stage[data-position="0"] [data-test=card]');
  assert.equal(await page.locator('[data-test=practice-banner]').count(), 1);
  await page.click('[data-test=picker-chip]');
  await page.click('[data-theme=couleurs]');
  await page.waitForSelector('[data-test=practice-banner]', { state: 'detached' });
  assert.doesNotMatch(page.url(), /mots=/);
  assert.match(await page.getAttribute('[data-test=card]', 'data-entry-id'), /^couleurs\./);
  assert.deepEqual(errors, []);
  await context.close();
});

test('translation: two wrong sentences are listed and practised again, exactly those, in the translation game', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/traduction`, {
    init: init({ 'kalemba.translate.mode': 'type' }),
  });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  const wrong = [];
  for (let n = 0; ; n++) {
    const found = await page.waitForSelector('[data-test=prompt], [data-test=summary]');
    if ((await found.getAttribute('data-test')) === 'summary') break;
    const prompt = (await page.textContent('[data-test=prompt]')).trim();
    const expected = englishOf(prompt);
    await page.fill('[data-test=type-field]', n === 2 || n === 5 ? 'zzz' : expected);
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=next]');
    if (n === 2 || n === 5) wrong.push({ target: expected, native: prompt });
    await page.keyboard.press('Enter');
  }
  const items = await listed(page);
  assert.deepEqual(items.map(({ target, native }) => ({ target, native })), wrong);
  assert.match(items[0].id, /^bases\.\d+$/);
  assert.equal(await page.textContent('.missed__title'), 'À revoir\u00a0: 2 phrases manquées');

  await page.click('[data-test=practise]');
  await page.waitForFunction(() => location.hash.includes('phrases='));
  // A banner says it is a practice, as on the flash cards.
  await page.waitForSelector('[data-test=practice-banner]');
  assert.equal((await page.textContent('[data-test=practice-banner]')).trim(), 'Entraînement : 2 phrases manquées');
  const prompts = new Set();
  for (let n = 0; n < items.length; n++) {
    await page.waitForSelector('[data-test=prompt]');
    const prompt = (await page.textContent('[data-test=prompt]')).trim();
    prompts.add(prompt);
    await page.fill('[data-test=type-field]', englishOf(prompt));
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=next]');
    await page.keyboard.press('Enter');
  }
  await page.waitForSelector('[data-test=summary]');
  assert.deepEqual([...prompts].sort(), items.map((i) => i.native).sort());
  assert.equal(await page.textContent('[data-test=summary-score] strong'), `${items.length} / ${items.length}`);
  assert.equal(await page.locator('[data-test=missed]').count(), 0);
  // Choosing a theme ends the practice and its banner.
  await page.click('[data-test=picker-chip]');
  await page.click('[data-theme=bases]');
  await page.waitForSelector('[data-test=practice-banner]', { state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});
