// Learner data survives a crash of the whole application (its web processes included) right
// after a change: the host's journal lays it back over local storage at the next start, and a
// reload within one run never lays old values over newer ones.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { appProcesses } from './process.mjs';
import { WebDriver } from '../support/webdriver.mjs';

const binary = process.env.KALEMBA_BINARY;
const journalFile = join(process.env.KALEMBA_HOME, 'data', 'be.meltrova.kalemba', 'storage-journal');

function descendantsOf(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(entry), ...descendantsOf(Number(entry)));
    } catch { /* gone meanwhile */ }
  }
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const read = (app) => app.execute("return localStorage.getItem('kalemba.progress')");

test('a change kept through a SIGKILL of every process 0.1 s later, and no old value laid over a newer one on reload', async () => {
  let app = await WebDriver.start(process.env.KALEMBA_DRIVER, binary);
  const stamp = JSON.stringify({ xp: 40, journalStamp: Date.now() });
  try {
    await app.waitFor("return document.readyState === 'complete' && !!document.querySelector('#app')", { timeoutMs: 30000 });
    await app.execute(`localStorage.setItem('kalemba.progress', arguments[0]); return null;`, stamp);
    await sleep(100);
    const [pid] = appProcesses(binary);
    assert.ok(pid, 'the application runs');
    for (const victim of [pid, ...descendantsOf(pid)]) {
      try { process.kill(victim, 'SIGKILL'); } catch { /* already gone */ }
    }
  } finally {
    await app.quit();
  }
  assert.match(readFileSync(journalFile, 'utf8'), /journalStamp/);

  app = await WebDriver.start(process.env.KALEMBA_DRIVER, binary);
  try {
    await app.waitFor("return document.readyState === 'complete' && !!document.querySelector('#app')", { timeoutMs: 30000 });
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
