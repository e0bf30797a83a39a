// What the learner does just before the program goes holds at the next start: a reset or a
// restored backup through a SIGKILL of every process, a list renamed just before the window
// is closed; and the name field keeps what is typed while the stored name is trimmed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { backupFile, chooseBackupScript } from '../support/backup-file.mjs';
import { WebDriver } from '../support/webdriver.mjs';
import { appProcesses, isRunning, killAll, waitUntil } from './process.mjs';
import { closeLikeTheCloseButton } from './x11.mjs';

const binary = process.env.KALEMBA_BINARY;
const later = process.env.KALEMBA_BINARY_LATER;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const learnerValues = `return Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('kalemba.'))
  .sort().map((k) => [k, localStorage.getItem(k)]));`;
// Once the page says every change is in the journal (at once in a copy without one).
const journalled = 'if (window.__KALEMBA_STORAGE__) await window.__KALEMBA_STORAGE__.flush(); return true;';

async function start(path = binary) {
  const app = await WebDriver.start(process.env.KALEMBA_DRIVER, path);
  await app.waitFor("return document.readyState === 'complete' && !!document.querySelector('#app')", { timeoutMs: 30000 });
  return app;
}

/** Sets learner values and reloads, so that the page reads them; waits for `ready`. */
async function seed(app, values, hash, ready) {
  await app.execute(`localStorage.clear(); for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);
    location.hash = arguments[1]; window.__old = true; location.reload(); return null;`, values, hash);
  await waitUntil(async () => {
    try { return await app.execute(`return !window.__old && !!document.querySelector(arguments[0])`, ready); } catch { return false; }
  }, 30000, ready);
}

const progress = JSON.stringify({ xp: 510, streak: 3, bestStreak: 9, lastDay: '', xpByDay: {}, sessions: [],
  words: { 'en:bases.hello': { box: 3, due: 0, seen: 4, correct: 3 } } });

test('a reset of the progress holds through a SIGKILL of every process right after it', async () => {
  let app = await start();
  try {
    await seed(app, { 'kalemba.native': 'fr', 'kalemba.target': 'en', 'kalemba.progress': progress }, '#/reglages', '[data-test=reset]');
    await sleep(1500); // the progress is in local storage on disk and in the journal
    await app.execute("document.querySelector('[data-test=reset]').click(); document.querySelector('[data-test=reset]').click(); return null;");
    assert.equal(JSON.parse(await app.execute("return localStorage.getItem('kalemba.progress')")).xp, 0);
    await app.executeAsync(journalled);
    killAll(binary);
  } finally {
    await app.quit();
  }
  app = await start();
  try {
    const after = JSON.parse(await app.execute("return localStorage.getItem('kalemba.progress')"));
    assert.equal(after.xp, 0);
    assert.deepEqual(after.words, {});
  } finally {
    await app.quit();
  }
});

test("a restored backup holds through a SIGKILL of every process right after it: exactly the backup's values", async () => {
  const restored = {
    'kalemba.native': 'fr',
    'kalemba.target': 'en',
    'kalemba.goal': '200',
    'kalemba.progress': progress,
    'kalemba.later.note': 'half \ud83d of a smiley, from a pasted text',
  };
  let app = await start();
  try {
    await seed(app, { 'kalemba.native': 'en', 'kalemba.target': 'fr', 'kalemba.goal': '20', 'kalemba.cards.reverse': 'true',
      'kalemba.later.gone': 'not in the backup' }, '#/reglages', '[data-test=backup]');
    await sleep(1500);
    await app.execute(chooseBackupScript, backupFile(restored, { app: '1.11.0' }));
    await app.waitFor("return !!document.querySelector('[data-test=backup-preview]')");
    await app.execute("document.querySelector('[data-test=backup-restore]').click(); return null;");
    await app.execute("document.querySelector('[data-test=backup-restore]').click(); return null;");
    await app.waitFor("return document.querySelector('[data-test=backup-note]')?.textContent.trim() === 'Sauvegarde restaurée.'");
    await app.executeAsync(journalled);
    killAll(binary);
  } finally {
    await app.quit();
  }
  app = await start();
  try {
    // Compared in the page: half a surrogate pair does not survive the trip to the test.
    const differing = await app.execute(`const want = arguments[0];
      const keys = new Set([...Object.keys(want), ...Object.keys(localStorage).filter((k) => k.startsWith('kalemba.'))]);
      return [...keys].filter((k) => localStorage.getItem(k) !== (want[k] ?? null));`, restored);
    // The page writes the defaults of values it reads and does not find: nothing else may differ.
    const values = await app.execute(learnerValues);
    for (const key of differing) assert.ok(!(key in restored) && key !== 'kalemba.later.gone', `${key}: ${values[key]}`);
    assert.ok(!('kalemba.later.gone' in values));
    assert.notEqual(values['kalemba.cards.reverse'], 'true');
  } finally {
    await app.quit();
  }
});

const lists = (name) => JSON.stringify([{ id: 'abc', name, langA: 'fr', langB: 'en', words: [], sentences: [], updatedAt: 1 }]);
const storedName = "return JSON.parse(localStorage.getItem('kalemba.lists'))[0].name";

async function typeInto(app, selector, text) {
  const found = await app.cmd('POST', '/element', { using: 'css selector', value: selector });
  await app.cmd('POST', `/element/${Object.values(found)[0]}/value`, { text });
}

test('a list renamed and the window closed 50 ms later by its close button keeps its new name at the next start', async () => {
  let app = await start(later);
  try {
    await seed(app, { 'kalemba.native': 'fr', 'kalemba.target': 'en', 'kalemba.lists': lists('Ma maison') }, '#/listes/abc', '[data-test=rename]');
    await typeInto(app, '[data-test=rename]', ' à Liège');
    await sleep(50);
    const [pid] = appProcesses(later);
    await closeLikeTheCloseButton('Kalemba');
    await waitUntil(() => !isRunning(pid), 10000, 'the application to end');
  } finally {
    await app.quit();
  }
  app = await start(later);
  try {
    assert.equal(await app.execute(storedName), 'Ma maison à Liège');
  } finally {
    await app.quit();
  }
});

test('the name field keeps a space typed before a pause; the stored name is trimmed', async () => {
  const app = await start(later);
  try {
    await seed(app, { 'kalemba.native': 'fr', 'kalemba.target': 'en', 'kalemba.lists': lists('Voyage') }, '#/listes/abc', '[data-test=rename]');
    await app.execute("const f = document.querySelector('[data-test=rename]'); f.value = ''; f.dispatchEvent(new Event('input')); return null;");
    await typeInto(app, '[data-test=rename]', 'Voyage en ');
    await sleep(600);
    assert.equal(await app.execute("return document.querySelector('[data-test=rename]').value"), 'Voyage en ');
    assert.equal(await app.execute(storedName), 'Voyage en');
    await typeInto(app, '[data-test=rename]', 'Italie');
    assert.equal(await app.execute("return document.querySelector('[data-test=rename]').value"), 'Voyage en Italie');
    await sleep(600);
    assert.equal(await app.execute(storedName), 'Voyage en Italie');
  } finally {
    await app.quit();
  }
});
