// The dictation played with the keyboard in the built front end (a version that offers it),
// with a fixed random source and a recording synthesiser: each sentence said when it comes up,
// at normal speed or slowly; answers without punctuation or capitals, a wrong answer marked word
// by word, the hint before and after checking, German written without ß and umlauts, the summary.
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** Before the page's scripts: the pair, a seeded Math.random and a synthesiser that records what it says. */
function init(target, seed) {
  return {
    content: `(() => {
      localStorage.setItem('kalemba.native', 'fr');
      localStorage.setItem('kalemba.target', '${target}');
      let state = ${seed};
      Math.random = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let x = state;
        x = Math.imul(x ^ (x >>> 15), x | 1);
        x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
        return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
      };
      window.__spoken = [];
      speechSynthesis.getVoices = () => [];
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
const near = (a, b) => Math.abs(a - b) < 1e-6;
const focused = (page) => page.evaluate(() => document.activeElement?.dataset.test);
const text = async (page, sel) => (await page.textContent(sel)).replace(/\s+/g, ' ').trim();
/** The texts of the feedback panel's parts, in their order. */
const panelParts = (page) =>
  page.$$eval('[data-test=feedback] strong, [data-test=feedback] .result__label, [data-test=your-answer], [data-test=solution]', (els) =>
    els.map((e) => e.textContent.trim()),
  );
/** Lower case, no punctuation: what a hurried learner types. */
const casual = (s) => s.toLowerCase().replace(/[.?!,¿¡]/g, '');

async function typeAnswer(page, answer) {
  assert.equal(await focused(page), 'field');
  await page.keyboard.type(answer);
}

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('six sentences with the keyboard: casual answers, one wrong word marked, the hint, 5 / 6', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/dictee`, { init: init('en', 31337) });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=sheet]');
  assert.equal(await page.title(), 'Dictée');
  assert.equal(await text(page, '[data-test=no-voice] > span:last-child'), "Aucune voix en anglais n'est installée sur cet ordinateur. Voir comment en installer une");
  assert.equal(await page.getAttribute('[data-test=see-how]', 'href'), '#/reglages');
  assert.equal(await text(page, '.sheet__heading'), 'Écoutez la phrase puis écrivez-la en anglais');
  assert.equal(await page.getAttribute('[data-test=hint-toggle]', 'title'), 'Voir la traduction');
  assert.equal(await page.getAttribute('[data-test=field]', 'placeholder'), 'Écrivez ce que vous entendez…');

  // The sentence is said at once at the normal rate; the field has the focus; blank answers are not checked.
  const first = await utterance(page, 1);
  assert.equal(first.lang, 'en-GB');
  assert.ok(near(first.rate, 0.9), `rate ${first.rate}`);
  assert.equal(await focused(page), 'field');
  assert.equal(await page.$eval('[data-test=check]', (b) => b.disabled), true);
  await page.keyboard.type('   ');
  assert.equal(await page.$eval('[data-test=check]', (b) => b.disabled), true);
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('[data-test=feedback]').count(), 0);
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');

  // The tortoise says it slowly, the large button at the normal rate.
  await page.click('[data-test=slow]');
  const slow = await utterance(page, 2);
  assert.equal(slow.text, first.text);
  assert.ok(near(slow.rate, 0.6), `slow rate ${slow.rate}`);
  await page.click('[data-test=play]');
  assert.ok(near((await utterance(page, 3)).rate, 0.9));
  let count = 3;

  // Sentence 1, without capitals nor final punctuation: perfect; nothing said after checking.
  await page.focus('[data-test=field]');
  await typeAnswer(page, casual(first.text));
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=feedback]');
  assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'exact');
  assert.match(await page.getAttribute('[data-test=feedback]', 'class'), /feedback--right/);
  assert.equal(await text(page, '[data-test=feedback-heading]'), 'Sans faute !');
  assert.equal(await page.locator('[data-test=your-answer]').count(), 0);
  assert.deepEqual(await panelParts(page), ['Sans faute !', 'Solution', first.text]);
  assert.equal(await page.$eval('[data-test=field]', (f) => f.readOnly), true);
  await page.waitForTimeout(150);
  assert.equal((await spoken(page)).length, count);

  const heard = [first.text];
  for (let position = 1; position < 6; position++) {
    await page.keyboard.press('Enter');
    await page.waitForSelector(`[data-test=sheet][data-position="${position}"]`);
    const said = (await utterance(page, ++count)).text;
    heard.push(said);
    assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), String(Math.round((position / 6) * 100)));
    assert.equal(await page.inputValue('[data-test=field]'), '');
    assert.equal(await page.locator('[data-test=hint]').count(), 0);
    await page.waitForFunction(() => document.activeElement?.dataset.test === 'field');

    if (position === 2) {
      // The hint before checking, then one word misspelt: marked alone, the others green, then the solution.
      await page.click('[data-test=hint-toggle]');
      const hint = await text(page, '[data-test=hint]');
      assert.match(hint, /^« .+ »$/);
      assert.match(await page.textContent('[data-test=hint]'), /^«\u00a0.+\u00a0»$/); // French marks, no-break spaces inside
      assert.notEqual(hint, `« ${said} »`);
      await page.focus('[data-test=field]');
      const words = said.replace(/[.?!,]/g, '').split(' ');
      const bad = words.findIndex((w) => w.length > 3);
      const typed = words.map((w, i) => (i === bad ? `${w.slice(0, -1)}x${w.slice(-1)}` : w));
      await typeAnswer(page, typed.join(' '));
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-test=feedback]');
      assert.equal(await text(page, '[data-test=feedback-heading]'), 'Il y a des erreurs :');
      assert.match(await page.getAttribute('[data-test=feedback]', 'class'), /feedback--wrong/);
      const marked = await page.$$eval('[data-test=answer-word]', (ws) =>
        ws.map((w) => [w.textContent, w.dataset.ok === 'true', getComputedStyle(w).textDecorationLine]),
      );
      assert.deepEqual(marked, typed.map((w, i) => [w, i !== bad, i === bad ? 'line-through' : 'none']));
      assert.equal(await text(page, '[data-test=solution]'), said);
      assert.deepEqual(await panelParts(page), ['Il y a des erreurs :', 'Votre réponse', typed.join(' '), 'Solution', said]);
      // Hiding and showing the hint after checking changes nothing.
      await page.click('[data-test=hint-toggle]');
      assert.equal(await page.locator('[data-test=hint]').count(), 0);
      await page.click('[data-test=hint-toggle]');
      assert.equal(await text(page, '[data-test=hint]'), hint);
      assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'wrong');
      await page.mouse.move(5, 5);
      await page.waitForTimeout(450); // the panel's pop
      saveShot(await page.screenshot(), 'dictee-play.png');
      await page.focus('[data-test=field]');
      continue;
    }
    await typeAnswer(page, casual(said));
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=feedback]');
    assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'exact');
  }
  assert.equal(new Set(heard).size, 6);
  // The last "next" ends the session.
  await page.click('[data-test=next]');
  await page.waitForSelector('[data-test=summary]');
  assert.equal(await page.textContent('[data-test=summary-heading]'), 'Très bien joué !');
  assert.equal(await text(page, '[data-test=summary-score]'), '5 / 6 réponses justes (83 %)');
  assert.equal(await text(page, '[data-test=summary-xp]'), '⭐ +60 XP');
  const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.equal(progress.xp, 60);
  assert.deepEqual(progress.words, {});
  assert.deepEqual(progress.sessions.map(({ at, ...rest }) => rest), [{ game: 'dictee', lang: 'en', score: 5, total: 6, xp: 60 }]);
  // Enter does nothing on the summary.
  await page.keyboard.press('Enter');
  await page.waitForTimeout(150);
  assert.equal((await spoken(page)).length, count);
  assert.equal(await page.locator('[data-test=summary]').count(), 1);

  // Replay: a new session, its first sentence said.
  await page.click('[data-test=replay]');
  await page.waitForSelector('[data-test=sheet][data-position="0"]');
  await utterance(page, ++count);
  assert.equal(await page.getAttribute('[data-test=progress]', 'aria-valuenow'), '0');
  assert.deepEqual(errors, []);
  await context.close();
});

test('typing goes on into the field after 🔊, 🐢 and 💡 are clicked', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/dictee`, { init: init('en', 31337) });
  await page.waitForSelector('[data-test=sheet]');
  await utterance(page, 1);
  await page.waitForFunction(() => document.activeElement?.dataset.test === 'field');
  await page.keyboard.type('one');
  for (const [button, more] of [['play', ' two'], ['slow', ' three'], ['hint-toggle', ' four'], ['hint-toggle', ' five']]) {
    await page.click(`[data-test=${button}]`);
    await page.waitForFunction(() => document.activeElement?.dataset.test === 'field', null, { timeout: 5_000 })
      .catch(() => assert.fail(`the field lost the focus after ${button}`));
    await page.keyboard.type(more);
  }
  assert.equal(await page.inputValue('[data-test=field]'), 'one two three four five');
  // The hint was shown, then hidden again.
  assert.equal(await page.getAttribute('[data-test=hint-toggle]', 'aria-pressed'), 'false');
  assert.deepEqual(errors, []);
  await context.close();
});

test('German written with ss and ae for ß and ä counts right with the accent notice; 6 / 6', async () => {
  const { page, context, errors } = await openPage(browser, `${process.env.KALEMBA_URL_LATER}#/jeux/dictee`, { init: init('de', 99) });
  await page.waitForSelector('[data-test=sheet]');
  assert.equal(await text(page, '.sheet__heading'), 'Écoutez la phrase puis écrivez-la en allemand');
  const fold = (s) => s.replace(/ß/g, 'ss').replace(/ä/g, 'ae').replace(/ö/g, 'oe').replace(/ü/g, 'ue');
  let accents = 0;
  for (let position = 0; position < 6; position++) {
    await page.waitForSelector(`[data-test=sheet][data-position="${position}"]`);
    const said = await utterance(page, position + 1);
    assert.equal(said.lang, 'de-DE');
    await page.waitForFunction(() => document.activeElement?.dataset.test === 'field');
    await typeAnswer(page, fold(said.text));
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=feedback]');
    const folded = fold(said.text) !== said.text;
    if (folded) accents++;
    assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), folded ? 'accents' : 'exact');
    assert.equal(await text(page, '[data-test=feedback-heading]'), folded ? 'Correct — attention aux accents !' : 'Sans faute !');
    assert.match(await page.getAttribute('[data-test=feedback]', 'class'), /feedback--right/);
    await page.keyboard.press('Enter');
  }
  assert.ok(accents > 0, 'a sentence with ß or an umlaut was dealt');
  await page.waitForSelector('[data-test=summary]');
  assert.equal(await text(page, '[data-test=summary-score]'), '6 / 6 réponses justes (100 %)');
  assert.equal(await text(page, '[data-test=summary-xp]'), '⭐ +70 XP');
  assert.deepEqual(errors, []);
  await context.close();
});
