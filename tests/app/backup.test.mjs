// Backups in the real window: an import keeps the data as it was in the data folder's
// "backups" through the real bridge, replaces the learner data, and the replaced data survives
// a restart; the host keeps the last three automatic backups, takes no path from the page and
// refuses contents that are not a backup.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { backupFile, chooseBackupScript } from '../support/backup-file.mjs';
import { WebDriver } from '../support/webdriver.mjs';

const folder = join(process.env.KALEMBA_HOME, 'data', 'be.meltrova.kalemba', 'backups');
const backups = () => readdirSync(folder).filter((f) => f.startsWith('kalemba-backup-')).sort();
const learnerValues = `return Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('kalemba.'))
  .sort().map((k) => [k, localStorage.getItem(k)]));`;

/** Waits for a page condition across a reload (a script sent while the page goes may fail). The
 * first window of the run starts while other stages load both processors: it is given time. */
async function until(app, script, timeoutMs = 45000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await app.execute(script)) return;
    } catch { /* the page is reloading */ }
    if (Date.now() > end) throw new Error(`timed out waiting for: ${script}`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

test('an import keeps the data as it was in the data folder, replaces it, and the result survives a restart', async () => {
  const restored = {
    'kalemba.native': 'fr',
    'kalemba.target': 'en',
    'kalemba.goal': '200',
    'kalemba.progress': JSON.stringify({ xp: 510, streak: 1, bestStreak: 9, lastDay: '', xpByDay: {}, sessions: [],
      words: { 'en:bases.hello': { box: 3, due: 0, seen: 4, correct: 3 }, 'de:bases.hello': { box: 5, due: 0, seen: 9, correct: 9 } } }),
    'kalemba.placement': '{"start":"B1","skipped":[],"at":1}',
    'kalemba.later.setting': 'kept as it is',
  };
  let app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  let before;
  try {
    await app.execute(`localStorage.clear(); localStorage.setItem('kalemba.native', 'en'); localStorage.setItem('kalemba.target', 'fr');
      localStorage.setItem('kalemba.goal', '20'); location.reload(); return null;`);
    await until(app, "return !!document.querySelector('a[href=\"#/reglages\"]') && !document.querySelector('[data-test=splash]')");
    await app.execute("document.querySelector('a[href=\"#/reglages\"]').click(); return null;");
    await until(app, "return !!document.querySelector('[data-test=backup]')");
    before = await app.execute(learnerValues);

    await app.execute(chooseBackupScript, backupFile(restored, { app: '1.11.0' }));
    await until(app, "return !!document.querySelector('[data-test=backup-preview]')");
    await app.execute("document.querySelector('[data-test=backup-restore]').click(); return null;");
    await app.execute("document.querySelector('[data-test=backup-restore]').click(); return null;");
    await until(app, "return document.querySelector('[data-test=backup-note]')?.textContent.trim() === 'Sauvegarde restaurée.'");

    const after = await app.execute(learnerValues);
    for (const [key, value] of Object.entries(restored)) assert.equal(after[key], value, key);
    assert.equal(after['kalemba.goal'], '200');
    const kept = backups();
    assert.equal(kept.length, 1);
    assert.match(kept[0], /^kalemba-backup-\d{8}-\d{6}-\d{3}\.json$/);
    assert.deepEqual(JSON.parse(readFileSync(join(folder, kept[0]), 'utf8')).data, before);
  } finally {
    await app.quit();
  }

  app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  try {
    const again = await app.execute(learnerValues);
    for (const [key, value] of Object.entries(restored)) assert.equal(again[key], value, key);
  } finally {
    await app.quit();
  }
});

test('the host keeps the last three automatic backups and refuses what is not one', async () => {
  const app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  const service = (name, args) => app.executeAsync('return await window.__KALEMBA__.service(args[0], args[1]);', name, args);
  try {
    const names = [];
    for (let n = 1; n <= 4; n++) {
      const r = await service('backup.keep', { contents: JSON.stringify({ n }) });
      assert.ok(r.ok, JSON.stringify(r));
      names.push(r.ok);
    }
    const kept = backups();
    assert.equal(kept.length, 3);
    assert.deepEqual(kept.slice(-3), names.slice(-3));
    assert.equal(JSON.parse(readFileSync(join(folder, names[3]), 'utf8')).n, 4);

    assert.deepEqual(await service('backup.keep', { contents: '{"cut": ' }), { err: 'invalid_backup' });
    const withPath = await service('backup.keep', { contents: '{}', path: '/tmp/elsewhere.json' });
    assert.ok(withPath.ok, 'an extra argument is ignored');
    assert.ok(backups().includes(withPath.ok));
    const shell = await service('dialog.save', { defaultName: 'x.sh', filter: 'sh' });
    assert.match(shell.err, /^invalid_args: /);
  } finally {
    await app.quit();
  }
});
