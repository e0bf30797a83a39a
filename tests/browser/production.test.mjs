// The speaking exercise in the built front end of a version that offers it, against a scripted
// double of the host bridge: the recording commands answer transcripts and errors chosen by
// the test, the resource commands report the speech model installed (or to download). Outside
// the host the page only says it needs the installed application.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';
import { tabTo } from './a11y-support.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const url = `${process.env.KALEMBA_URL_LATER}#/jeux/production`;

/** The French sentences of a theme file. */
function frenchSentences(theme) {
  let inSentences = false;
  const found = [];
  for (const raw of readFileSync(join(repo, 'content', 'themes', `${theme}.txt`), 'utf8').split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('[')) inSentences = line === '[sentences]';
    else if (inSentences && line && !line.startsWith('#')) found.push(line.split('|')[1].trim());
  }
  return found;
}

// Runs in the page before its scripts: the pair English → French with French texts, a seeded
// Math.random, and the host's injected bridge. `__hostDouble.answers` holds what the next
// recording commands answer, in order: { start: error } refuses a start, { text } or
// { error } answers a stop, and `hold: true` keeps the stop pending until `release()`.
function hostDouble({ modelInstalled = true, storage = {} } = {}) {
  return `(() => {
    const storage = ${JSON.stringify({ 'kalemba.native': 'en', 'kalemba.target': 'fr', 'kalemba.uilang': 'fr', ...storage })};
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    let seed = 20240611;
    Math.random = () => {
      seed = (seed + 0x6d2b79f5) >>> 0;
      let x = seed;
      x = Math.imul(x ^ (x >>> 15), x | 1);
      x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
      return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
    };
    speechSynthesis.speak = (u) => { window.__spoken.push(u.text); setTimeout(() => u.onend && u.onend(), 30); };
    window.__spoken = [];

    const model = 'whisper/ggml-small.bin';
    const entry = { version: 1, size: 483183820, sha256: 'a'.repeat(64), url: '/api/resources/' + model, minAppVersion: null };
    const installed = ${modelInstalled} ? { [model]: { version: 1, sha256: entry.sha256 } } : {};
    const calls = [];
    const answers = [];
    const held = [];
    const channels = new Map();
    let nextChannel = 1;
    class Channel {
      constructor(onmessage) { this.id = nextChannel++; this.onmessage = onmessage || null; channels.set(this.id, this); }
      close() { channels.delete(this.id); }
      toJSON() { return { __channel__: this.id }; }
    }
    const later = (ms) => new Promise((r) => setTimeout(r, ms));
    async function invoke(name, args = {}) {
      const sent = JSON.parse(JSON.stringify(args));
      calls.push({ name, args: sent });
      await later(5);
      switch (name) {
        case 'resources_catalog': return { [model]: entry };
        case 'resources_installed': return structuredClone(installed);
        case 'read_resource': throw 'not_installed';
        case 'download_resource': {
          const channel = channels.get(sent.onProgress && sent.onProgress.__channel__);
          channel.onmessage && channel.onmessage({ downloaded: entry.size / 4, total: entry.size });
          await new Promise((r) => held.push(r));
          installed[sent.key] = { version: 1, sha256: entry.sha256 };
          return null;
        }
        case 'start_recording': {
          if (answers[0] && 'start' in answers[0]) throw answers.shift().start;
          return null;
        }
        case 'stop_recording_and_transcribe': {
          const answer = answers.shift() || { error: 'no_speech' };
          if (answer.hold) await new Promise((r) => held.push(r));
          if ('error' in answer) throw answer.error;
          return answer.text;
        }
        case 'cancel_recording': return null;
        default: throw 'unknown_command: ' + name;
      }
    }
    window.__hostDouble = {
      calls,
      answer: (...next) => answers.push(...next),
      release: () => held.splice(0).forEach((r) => r()),
    };
    window.__KALEMBA__ = Object.freeze({ host: true, invoke, service: async (n) => { throw 'unknown_service: ' + n; }, Channel });
  })();`;
}

/** The words of a text without its punctuation, as the marks show them. */
const tokens = (text) => text.split(/\s+/).map((w) => w.replace(/[¿¡?!.,;:«»()…"]/g, '')).filter((w) => w !== '');
const commands = (page, prefix = '') =>
  page.evaluate((p) => window.__hostDouble.calls.map((c) => c.name).filter((n) => n.startsWith(p)), prefix);
const answer = (page, ...next) => page.evaluate((n) => window.__hostDouble.answer(...n), next);
const text = (page, test) => page.textContent(`[data-test=${test}]`);
const micPhase = (page) => page.getAttribute('[data-test=mic]', 'data-phase');
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const progress = async (page) => JSON.parse(await stored(page, 'kalemba.progress'));

/** Presses Space and waits for the microphone to reach `phase`. */
async function space(page, phase) {
  await page.keyboard.press('Space');
  if (phase) await page.waitForSelector(`[data-test=mic][data-phase=${phase}]`);
}

/** Records once and has the host hear `heard`; waits for the verdict. */
async function say(page, heard) {
  await space(page, 'recording');
  await answer(page, { text: heard });
  await space(page);
  await page.waitForSelector('[data-test=feedback]');
}

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('a round of words: right, close, refused recordings, nothing heard, the summary; leaving cancels', async () => {
  const { page, context, errors } = await openPage(browser, url, { init: { content: hostDouble() } });
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  await page.waitForSelector('[data-test=item][data-position="0"]');
  assert.equal(await page.title(), 'Production orale');
  assert.equal(await stored(page, 'kalemba.production.mode'), 'mots');
  assert.equal(await page.getAttribute('[data-test=mode-mots]', 'aria-pressed'), 'true');
  // The installed model was checked against the catalogue; same version, so nothing downloads.
  await page.waitForFunction(() => window.__hostDouble.calls.filter((c) => c.name === 'resources_installed').length >= 2);
  assert.deepEqual(await commands(page, 'download'), []);

  const mic = page.locator('[data-test=mic]');
  assert.equal(await text(page, 'status'), 'Espace ou clic pour parler');
  assert.equal(await mic.getAttribute('aria-label'), 'Parler');
  const word = async () => (await text(page, 'target')).trim();
  const itemId = () => page.getAttribute('[data-test=item]', 'data-id');

  // 1. Enter without a verdict does nothing; Space records, Space again stops and checks.
  let expected = await word();
  await page.keyboard.press('Enter');
  assert.deepEqual(await commands(page, 'st'), []);
  await space(page, 'recording');
  assert.equal(await mic.getAttribute('aria-label'), 'Arrêter et vérifier');
  assert.equal(await mic.textContent(), '⏹');
  assert.equal(await text(page, 'status'), '🔴 Enregistrement… cliquez pour arrêter');
  await answer(page, { text: `${expected[0].toUpperCase()}${expected.slice(1)} !`, hold: true });
  await space(page, 'transcribing');
  assert.equal(await mic.textContent(), '⏳');
  assert.equal(await mic.isDisabled(), true);
  assert.equal(await text(page, 'status'), 'Vérification…');
  await page.evaluate(() => window.__hostDouble.release());
  await page.waitForSelector('[data-test=feedback][data-verdict=exact]');
  assert.equal(await text(page, 'verdict'), 'Parfait !');
  assert.equal((await text(page, 'heard')).trim(), `Kalemba a entendu : « ${expected[0].toUpperCase()}${expected.slice(1)} ! »`);
  assert.equal(await page.locator('[data-test=marks]').count(), 0);
  assert.equal(await text(page, 'status'), '');
  assert.equal(await mic.isDisabled(), true);
  // The word's review record moved in the target language.
  const firstId = await itemId();
  assert.equal((await progress(page)).words[`fr:${firstId}`].correct, 1);
  // Space after a verdict does nothing; Enter goes on.
  await page.keyboard.press('Space');
  assert.deepEqual(await commands(page, 'st'), ['start_recording', 'stop_recording_and_transcribe']);
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=item][data-position="1"]');
  assert.equal(await page.locator('[data-test=feedback]').count(), 0);

  // 2. A click records (the button keeps the focus; Space then stops once); an extra word is "close".
  expected = await word();
  await mic.click();
  await page.waitForSelector('[data-test=mic][data-phase=recording]');
  await answer(page, { text: `oui ${expected}` });
  await space(page);
  await page.waitForSelector('[data-test=feedback][data-verdict=close]');
  assert.equal(await text(page, 'verdict'), 'Presque !');
  assert.match(await page.getAttribute('[data-test=feedback]', 'class'), /feedback--right/);
  assert.deepEqual((await commands(page, 'st')).length, 4);
  await page.click('[data-test=next]');
  await page.waitForSelector('[data-test=item][data-position="2"]');

  // 3. Refusals: each shows its message and counts nothing; the item stays open.
  const thirdId = await itemId();
  await space(page, 'recording');
  await answer(page, { error: 'no_speech' });
  await space(page, 'idle');
  assert.equal(await text(page, 'error'), '⚠️Un problème est survenu : aucune parole détectée : parlez un peu plus fort, ou plus longtemps');
  assert.equal(await page.locator('[data-test=feedback]').count(), 0);
  assert.equal(await text(page, 'status'), 'Espace ou clic pour parler');

  await answer(page, { start: 'mic_open: Connection refused' });
  await space(page);
  await page.waitForFunction(() => document.querySelector('[data-test=error]')?.textContent.includes('microphone est inaccessible'));
  assert.equal(await micPhase(page), 'idle');

  await space(page, 'recording');
  assert.equal(await page.locator('[data-test=error]').count(), 0); // a new start clears the message
  await answer(page, { error: 'state_locked' });
  await space(page, 'idle');
  assert.equal(await text(page, 'error'), '⚠️Un problème est survenu : erreur inattendue');
  assert.equal((await progress(page)).words[`fr:${thirdId}`], undefined);

  // Nothing heard at all is an answer, and a wrong one.
  await say(page, '');
  assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'wrong');
  assert.equal(await text(page, 'verdict'), 'Pas tout à fait…');
  assert.equal((await text(page, 'heard')).trim(), 'Kalemba a entendu : « (rien) »');
  assert.equal((await progress(page)).words[`fr:${thirdId}`].correct, 0);
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=item][data-position="3"]');
  assert.equal(await page.locator('[data-test=error]').count(), 0); // moving on clears the message

  // The seven other words, said right; the listen button reads the word in French.
  await page.click('[data-test=listen]');
  await page.waitForFunction((w) => window.__spoken.includes(w), await word());
  const seen = new Set([firstId, thirdId]);
  for (let position = 3; position < 10; position++) {
    await page.waitForSelector(`[data-test=item][data-position="${position}"]`);
    seen.add(await itemId());
    await say(page, (await word()).replace(/\s*\([^)]*\)/g, ''));
    assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'exact');
    await page.keyboard.press('Enter');
  }
  assert.equal(seen.size, 9, 'no word twice in a session');

  // 9 right out of 10 answers: 90 XP and the bonus.
  await page.waitForSelector('[data-test=summary]');
  assert.equal(await text(page, 'summary-heading'), 'Extraordinaire !');
  assert.match(await text(page, 'summary-score'), /9 \/ 10\s*réponses justes \(90 %\)/);
  assert.equal(await text(page, 'summary-xp'), '⭐ +100 XP');
  const session = (await progress(page)).sessions[0];
  assert.deepEqual([session.game, session.lang, session.score, session.total, session.xp], ['production', 'fr', 9, 10, 100]);
  const stops = await page.evaluate(() => window.__hostDouble.calls.filter((c) => c.name === 'stop_recording_and_transcribe').map((c) => c.args));
  assert.ok(stops.every((args) => JSON.stringify(args) === '{"lang":"fr"}'));
  assert.deepEqual(await commands(page, 'cancel'), []);

  // Replay deals again; leaving the page while recording drops the recording.
  await page.click('[data-test=replay]');
  await page.waitForSelector('[data-test=item][data-position="0"]');
  await space(page, 'recording');
  await page.click('[data-test=back]');
  await page.waitForFunction(() => location.hash === '#/');
  await page.waitForFunction(() => window.__hostDouble.calls.some((c) => c.name === 'cancel_recording'));
  await page.evaluate(() => history.back());
  await page.waitForSelector('[data-test=mic][data-phase=idle]');
  assert.deepEqual(errors, []);
  await context.close();
});

test('without a microphone the page says what to check and lets the learner skip each item', async () => {
  const { page, context, errors } = await openPage(browser, url, { init: { content: hostDouble() } });
  await page.waitForSelector('[data-test=item][data-position="0"]');
  for (let position = 0; position < 10; position++) {
    await page.waitForSelector(`[data-test=item][data-position="${position}"]`);
    assert.equal(await page.locator('[data-test=skip]').count(), 0, 'no way past an item before a failure');
    await answer(page, { start: 'no_mic' });
    await space(page);
    await page.waitForSelector('[data-test=no-mic-help]');
    if (position === 0) {
      assert.equal(await text(page, 'error'), "⚠️Un problème est survenu : aucun microphone trouvéVérifiez qu'un microphone est branché et allumé, et qu'il est choisi comme entrée dans les réglages du son de votre système, puis réessayez. Vous pouvez aussi passer cet exercice.");
      // Another failure has no microphone advice, and can be skipped too.
      await answer(page, { start: 'mic_timeout' });
      await space(page);
      await page.waitForFunction(() => document.querySelector('[data-test=error]')?.textContent.includes("le microphone n'a pas répondu"));
      assert.equal(await page.locator('[data-test=no-mic-help]').count(), 0);
    }
    assert.equal((await text(page, 'skip')).trim(), 'Passer');
    await page.click('[data-test=skip]');
  }
  await page.waitForSelector('[data-test=summary]');
  const state = await progress(page);
  assert.deepEqual(state.words, {});
  // Nothing was answered: no "0 / 0" session is recorded.
  assert.deepEqual(state.sessions, []);
  assert.deepEqual(await commands(page, 'stop'), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a control focused from the keyboard keeps Space: a mode chip switches, the picker opens, nothing records', async () => {
  const { page, context, errors } = await openPage(browser, url, { init: { content: hostDouble() } });
  await page.waitForSelector('[data-test=item][data-position="0"]');
  await tabTo(page, '[data-test=mode-phrases]');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => localStorage.getItem('kalemba.production.mode') === 'phrases');
  await tabTo(page, '[data-test=picker-chip]');
  await page.keyboard.press('Space');
  await page.waitForSelector('[data-test=picker-panel]');
  assert.equal(await micPhase(page), 'idle');
  assert.deepEqual(await commands(page, 'start'), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('sentences: the switch cancels a recording, missed words are marked', async () => {
  const storage = { 'kalemba.theme.production-phrases': 'couleurs' };
  const { page, context, errors } = await openPage(browser, url, { init: { content: hostDouble({ storage }) } });
  await page.waitForSelector('[data-test=item][data-position="0"]');
  await space(page, 'recording');

  await page.click('[data-test=mode-phrases]');
  await page.waitForFunction(() => window.__hostDouble.calls.some((c) => c.name === 'cancel_recording'));
  assert.equal(await micPhase(page), 'idle');
  assert.equal(await stored(page, 'kalemba.production.mode'), 'phrases');
  assert.equal(await page.getAttribute('[data-test=mode-phrases]', 'aria-pressed'), 'true');
  assert.match(await page.textContent('[data-test=picker-chip]'), /Couleurs/);
  const sentences = frenchSentences('couleurs');
  const sentence = (await text(page, 'target')).trim();
  assert.ok(sentences.includes(sentence), `"${sentence}" is a sentence of the colours theme`);

  // One word left out of a long sentence: still "close", counted right, the word marked.
  const words = tokens(sentence);
  assert.ok(words.length >= 5, `"${sentence}" is long enough to leave one word out`);
  await say(page, words.filter((_, i) => i !== 1).join(' '));
  assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'close');
  const marks = () => page.$$eval('[data-test=marks] [data-ok]', (els) => els.map((e) => [e.textContent, e.dataset.ok === 'true']));
  assert.deepEqual(await marks(), words.map((w, i) => [w, i !== 1]));
  // Sentences have no review record.
  assert.deepEqual((await progress(page)).words, {});
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForTimeout(450); // the panel's pop
  saveShot(await page.screenshot(), 'production-play.png');

  // Half a sentence: below 80 %, wrong, the words not heard marked.
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=item][data-position="1"]');
  const second = tokens(await text(page, 'target'));
  const half = Math.ceil(second.length / 2);
  await say(page, second.slice(0, half).join(' '));
  assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'wrong');
  assert.deepEqual((await marks()).map(([, ok]) => ok), second.map((_, i) => i < half));

  // The whole sentence, said exactly: no marks.
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-test=item][data-position="2"]');
  await say(page, (await text(page, 'target')).trim());
  assert.equal(await page.getAttribute('[data-test=feedback]', 'data-verdict'), 'exact');
  assert.equal(await page.locator('[data-test=marks]').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('while the model is missing the panel offers it; once installed the game replaces it', async () => {
  const { page, context } = await openPage(browser, url, { init: { content: hostDouble({ modelInstalled: false }) } });
  await page.waitForSelector('[data-test=model-panel]');
  assert.equal(await page.textContent('h1'), '🎙️ Production orale');
  assert.equal(await page.locator('[data-test=mic]').count(), 0);
  await page.keyboard.press('Space');
  await page.click('[data-test=model-download]');
  await page.waitForSelector('[data-test=model-progress]');
  assert.match(await text(page, 'model-percent'), /^25[\u00a0\u202f]%$/); // as French writes it
  await page.evaluate(() => window.__hostDouble.release());
  await page.waitForSelector('[data-test=item]');
  assert.deepEqual(await commands(page, 'st'), []);
  await context.close();
});

test('outside the host the page only says it needs the installed application', async () => {
  const { page, context, errors } = await openPage(browser, url, {
    init: { content: "localStorage.setItem('kalemba.native', 'en'); localStorage.setItem('kalemba.target', 'fr'); localStorage.setItem('kalemba.uilang', 'fr');" },
  });
  await page.waitForSelector('[data-test=outside]');
  assert.equal(await page.title(), 'Production orale');
  assert.equal(await text(page, 'installed-only'), "Disponible uniquement dans l'application installée (pas en développement).");
  assert.equal(await page.getAttribute('[data-test=back]', 'aria-label'), "Retour à l'accueil");
  assert.equal(await page.getAttribute('[data-test=back]', 'title'), 'Retour');
  assert.equal(await page.locator('[data-test=game], [data-test=model-panel], [data-test=picker-chip]').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
