// The grammar game played with the keyboard in the built front end of a version that offers
// it, with a fixed random source: the topic list, questions, explanations and glosses, the
// session's summary and XP (no review records), a change of topic from the picker, and the
// 1.0.0 build that does not offer the game.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const rows = JSON.parse(readFileSync(join(repo, 'content', 'grammar', 'rows.json'), 'utf8'));
/** English articles: "___ apple" → ["an", "pomme"]. */
const englishArticles = new Map(rows.articles.en.map(([noun, article, gloss]) => [`___ ${noun}`, [article, gloss]]));
/** English negations: affirmative → negative. */
const englishNegations = new Map(rows.negation.en.map(([affirmative, negative]) => [affirmative, negative]));

/** Before the page's scripts: the pair, the interface language and a seeded Math.random. */
function init(settings) {
  return {
    content: `(() => {
      for (const [key, value] of Object.entries(${JSON.stringify(settings)})) localStorage.setItem('kalemba.' + key, value);
      let state = 20240611;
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

const choiceTexts = (page) => page.$$eval('[data-test=choice] .answer__text', (els) => els.map((e) => e.textContent.trim()));
const choiceStates = (page) =>
  page.$$eval('[data-test=choice]', (els) => els.map((e) => [e.className.match(/answer--(\w+)/)[1], e.disabled]));
const prompt = (page) => page.$eval('[data-test=prompt]', (e) => e.textContent.trim());
const position = (page) => page.$eval('[data-test=question]', (e) => Number(e.dataset.position));

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('ten English articles answered with the keyboard: explanations, glosses, 9 / 10, no review records', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/grammaire`, {
    init: init({ native: 'fr', target: 'en', uilang: 'auto' }),
  });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=question]');
  assert.equal(await page.title(), 'Grammaire');
  assert.equal(await page.textContent('.game__title'), '🧩 Grammaire');
  assert.equal(await page.textContent('[data-test=picker-chip] .picker__name'), 'Articles');
  assert.equal((await page.textContent('[data-test=heading]')).replace(/\s+/g, ' ').trim(), 'Anglais · Quel article ?');

  const seen = [];
  for (let n = 0; n < 10; n++) {
    assert.equal(await position(page), n);
    const shown = await prompt(page);
    assert.ok(englishArticles.has(shown), `an English article question: ${shown}`);
    assert.ok(!seen.includes(shown), `${shown} asked once`);
    seen.push(shown);
    const [article, gloss] = englishArticles.get(shown);
    assert.equal(await page.textContent('[data-test=gloss]'), `(${gloss})`);

    const texts = await choiceTexts(page);
    assert.deepEqual([...texts].sort(), ['a', 'an']);
    assert.equal(await page.$('[data-test=feedback]'), null);
    // Digits beyond the two choices and Enter before an answer do nothing.
    for (const key of ['3', '4', 'Enter']) await page.keyboard.press(key);
    assert.equal(await page.$('[data-test=feedback]'), null);
    assert.equal(await position(page), n);

    const right = n !== 4;
    const index = right ? texts.indexOf(article) : texts.findIndex((t) => t !== article);
    await page.keyboard.press(String(index + 1));
    await page.waitForSelector('[data-test=feedback]');
    const states = await choiceStates(page);
    assert.deepEqual(states[texts.indexOf(article)], ['right', true]);
    if (!right) assert.deepEqual(states[index], ['wrong', true]);
    const explanation = await page.textContent('[data-test=explanation]');
    assert.equal(
      explanation,
      article === 'an'
        ? '« an » devant un SON de voyelle (« an hour » : le h est muet).'
        : '« a » devant un son de consonne (« a university » : ça commence par un son « you »).',
    );
    assert.match(await page.textContent('[data-test=feedback]'), right ? /Parfait !/ : /Pas tout à fait…/);

    // The gap now shows the right article.
    assert.equal(await page.textContent('[data-test=gap]'), article);
    if (n === 4) {
      await page.waitForTimeout(500);
      saveShot(await page.screenshot(), 'grammaire-play.png');
    }
    // A second digit once answered changes nothing.
    await page.keyboard.press(String(2 - index));
    assert.deepEqual(await choiceStates(page), states);
    const width = await page.$eval('.game__progress-fill', (e) => e.style.width);
    assert.equal(width, `${n * 10}%`);
    await page.keyboard.press('Enter');
  }

  await page.waitForSelector('[data-test=summary]');
  assert.match(await page.textContent('[data-test=summary-score]'), /9 \/ 10/);
  assert.equal(await page.textContent('[data-test=summary-xp]'), '⭐ +100 XP');
  const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.equal(progress.xp, 100);
  assert.deepEqual(progress.sessions.map(({ at, ...rest }) => rest), [{ game: 'grammaire', lang: 'en', score: 9, total: 10, xp: 100 }]);
  assert.deepEqual(progress.words, {});
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.theme.grammaire')), 'articles');

  // Replay: a new game on the same topic.
  await page.click('[data-test=replay]');
  await page.waitForSelector('[data-test=question]');
  assert.equal(await position(page), 0);
  assert.ok(englishArticles.has(await prompt(page)));
  assert.deepEqual(errors, []);
  await context.close();
});

test('the picker lists the six topics with their counts; choosing one stores it and deals its questions', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/grammaire`, {
    init: init({ native: 'fr', target: 'en', uilang: 'de', 'theme.grammaire': 'pluriel' }),
  });
  await page.waitForSelector('[data-test=question]');
  assert.equal(await page.title(), 'Grammatik');
  await page.click('[data-test=picker-chip]');
  await page.waitForSelector('[data-test=picker-panel]');
  const options = await page.$$eval('.picker__option', (els) =>
    els.map((e) => [e.dataset.theme, e.querySelector('.picker__option-detail').textContent.trim()]),
  );
  assert.equal(options.length, 6);
  assert.deepEqual(options.map(([id]) => id), ['articles', 'pluriel', 'conjugaison', 'negation', 'passe', 'comparatifs']);
  assert.deepEqual(options.map(([, detail]) => detail), ['12 Fragen', '10 Fragen', '10 Fragen', '8 Fragen', '8 Fragen', '8 Fragen']);
  assert.match(await page.textContent('.picker__count'), /6 Grammatikthemen$/);
  assert.equal(await page.textContent('.picker__heading'), 'Regeln');

  await page.click('.picker__option[data-theme=negation]');
  await page.waitForFunction(() => localStorage.getItem('kalemba.theme.grammaire') === 'negation');
  const shown = await prompt(page);
  assert.ok(englishNegations.has(shown), `a negation question: ${shown}`);
  const texts = await choiceTexts(page);
  assert.equal(texts.length, 3);
  await page.keyboard.press(String(texts.indexOf(englishNegations.get(shown)) + 1));
  await page.waitForSelector('[data-test=feedback]');
  // German interface: the English negation rules from the table.
  assert.match(await page.textContent('[data-test=explanation]'), /^(In der 3\. Person Singular verwendet man|Man verwendet „do not“)/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the 1.0.0 build does not offer the game: its route leads home', async () => {
  const { page, context } = await openPage(browser, `${process.env.KALEMBA_URL}#/jeux/grammaire`, {
    init: init({ native: 'fr', target: 'en' }),
  });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForFunction(() => location.hash === '#/');
  assert.equal(await page.$('[data-test=question]'), null);
  await context.close();
});
