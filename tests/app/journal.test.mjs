// Learner data survives a crash of the whole application (its web processes included) right
// after a change: the host's journal lays it back over local storage at the next start, every
// change of a batch is kept whatever its text, a journal that missed a change never lays an
// older value back, and a failed journal write is known to the page and sent again.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, renameSync, rmdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { appProcesses, isRunning, killAll, waitUntil } from './process.mjs';
import { WebDriver } from '../support/webdriver.mjs';

const binary = process.env.KALEMBA_BINARY;
const journalFile = join(process.env.KALEMBA_HOME, 'data', 'be.meltrova.kalemba', 'storage-journal');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const read = (app) => app.execute("return localStorage.getItem('kalemba.progress')");

async function start(path = binary) {
  const app = await WebDriver.start(process.env.KALEMBA_DRIVER, path);
  await app.waitFor("return document.readyState === 'complete' && !!document.querySelector('#app')", { timeoutMs: 30000 });
  return app;
}

/** Closes the window as its close button does and waits for the process to end. */
async function close(app, path = binary) {
  const [pid] = appProcesses(path);
  await app.cmd('DELETE', '/window');
  await waitUntil(() => !isRunning(pid), 10000, 'the application to end');
  await app.quit();
}

test('a change kept through a SIGKILL of every process 0.1 s later, and no old value laid over a newer one on reload', async () => {
  let app = await start();
  const stamp = JSON.stringify({ xp: 40, journalStamp: Date.now() });
  try {
    await app.execute(`localStorage.setItem('kalemba.progress', arguments[0]); return null;`, stamp);
    await sleep(100);
    killAll(binary);
  } finally {
    await app.quit();
  }
  assert.match(readFileSync(journalFile, 'utf8'), /journalStamp/);

  app = await start();
  try {
    assert.equal(await read(app), stamp);
    // Within one run, what the page writes after the start stands across reloads.
    const newer = JSON.stringify({ xp: 50 });
    await app.execute(`localStorage.setItem('kalemba.progress', arguments[0]); window.__old = true; location.reload(); return null;`, newer);
    await app.waitFor("return !window.__old && document.readyState === 'complete'", { timeoutMs: 30000 });
    assert.equal(JSON.parse(await read(app)).xp, 50);
  } finally {
    await app.quit();
  }
});

test('a batch with half a surrogate pair in one value keeps both its changes through a SIGKILL 0.1 s later', async () => {
  let app = await start();
  try {
    await app.execute("localStorage.setItem('kalemba.goal', '20'); localStorage.setItem('kalemba.later.note', 'old'); return null;");
    await sleep(1500); // in local storage on disk as well as in the journal
    await app.execute("localStorage.setItem('kalemba.goal', '30'); localStorage.setItem('kalemba.later.note', 'half \\ud83d of a smiley'); return null;");
    await sleep(100);
    killAll(binary);
  } finally {
    await app.quit();
  }
  app = await start();
  try {
    assert.deepEqual(await app.execute("return [localStorage.getItem('kalemba.goal'), localStorage.getItem('kalemba.later.note') === 'half \\ud83d of a smiley']"),
      ['30', true]);
  } finally {
    await app.quit();
  }
});

test("a journal older than the page's own value is not laid back over it", async () => {
  let app = await start();
  await app.execute("localStorage.setItem('kalemba.goal', '20'); return null;");
  await sleep(500);
  const older = readFileSync(journalFile); // holds the goal of 20
  await app.execute("localStorage.setItem('kalemba.goal', '40'); return null;");
  await sleep(1500);
  await close(app);
  // The journal as if the write of 40 had failed: the page's own storage holds the newer value.
  writeFileSync(journalFile, older);
  app = await start();
  try {
    assert.equal(await app.execute("return localStorage.getItem('kalemba.goal')"), '40');
  } finally {
    await app.quit();
  }
});

test('a failed journal write is known to the page and sent again until it is on disk', async () => {
  const app = await start();
  try {
    renameSync(journalFile, `${journalFile}.away`);
    mkdirSync(journalFile); // where the journal was: every append fails
    await app.execute("localStorage.setItem('kalemba.goal', '50'); return null;");
    await app.waitFor('const j = window.__KALEMBA_STORAGE__.journal(); return j.pending > 0 && /^disk: /.test(j.error)', { timeoutMs: 5000 });
    rmdirSync(journalFile);
    await app.waitFor('const j = window.__KALEMBA_STORAGE__.journal(); return j.pending === 0 && j.error === null', { timeoutMs: 15000 });
    const lines = readFileSync(journalFile, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.ok(lines.some((l) => l.k === '"kalemba.goal"' && l.v === '"50"'), JSON.stringify(lines));
  } finally {
    await app.quit();
  }
});
