// The restart after an update in the real application: a signed package of the next version
// replaces the running executable, and the restart starts that new program from the same path.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';
import { appProcesses, isRunning, waitUntil, xWindows } from './process.mjs';

const PORT = 18765; // the test build's server URL
const build = dirname(process.env.KALEMBA_BINARY);
const next = join(build, 'kalemba-test-1.0.1'); // the test build as version 1.0.1
const secretKey = join(build, 'test-keys', 'test-only.key');
const dir = join(process.env.KALEMBA_HOME, 'restart');
const installed = join(dir, 'kalemba'); // the copy that runs and is updated in place
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let server;
let requests = [];
let newPid = null;

before(async () => {
  if (!existsSync(next)) return;
  mkdirSync(dir, { recursive: true });
  copyFileSync(process.env.KALEMBA_BINARY, installed);
  const pkg = join(dir, 'kalemba-1.0.1-linux-x86_64');
  copyFileSync(next, pkg);
  const signed = spawnSync('minisign', ['-S', '-s', secretKey, '-m', pkg, '-x', `${pkg}.minisig`, '-t', 'kalemba 1.0.1 linux-x86_64'],
    { encoding: 'utf8' });
  assert.equal(signed.status, 0, signed.stderr);
  const signature = readFileSync(`${pkg}.minisig`).toString('base64');
  server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === '/api/apps/kalemba/update/linux/x86_64/1.0.0') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({
        version: '1.0.1', notes: '## Corrigé\n- Le son revient', pub_date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url: `http://127.0.0.1:${PORT}/download/kalemba-1.0.1-linux-x86_64`, signature } },
      }));
    } else if (req.url === '/download/kalemba-1.0.1-linux-x86_64') {
      res.writeHead(200).end(readFileSync(pkg));
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(PORT, '127.0.0.1', ok));
});
after(async () => {
  if (newPid && isRunning(newPid)) {
    process.kill(newPid, 'SIGTERM');
    await waitUntil(() => !isRunning(newPid), 10000, 'the new version to end');
  }
  if (server) await new Promise((ok) => server.close(ok));
  rmSync(dir, { recursive: true, force: true });
});

test('a signed update installs over the running executable and the restart starts the new version', { skip: !existsSync(next) && `${next} is not built` }, async () => {
  const app = await WebDriver.start(process.env.KALEMBA_DRIVER, installed);
  const [oldPid] = appProcesses(installed);
  assert.ok(oldPid);
  try {
    await app.execute("localStorage.setItem('kalemba.native', 'fr'); localStorage.setItem('kalemba.target', 'en'); location.reload(); return null;");
    // The page is reloading: a script run meanwhile may fail, and is tried again.
    await new Promise((ok) => setTimeout(ok, 1000));
    await waitUntil(async () => {
      await new Promise((ok) => setTimeout(ok, 250));
      return app.execute("return document.querySelector('[data-test=update-install]') !== null").catch(() => false);
    }, 30000, 'the update banner');
    await app.execute("document.querySelector('[data-test=update-install]').click(); return null;");

    // The old process ends and a new one runs from the same path: the file of version 1.0.1.
    let failure = null;
    await waitUntil(async () => {
      if (!isRunning(oldPid)) return true;
      failure = await app.execute("return document.querySelector('[data-test=update-error]')?.textContent ?? null").catch(() => null);
      return failure !== null;
    }, 30000, 'the old version to end');
    assert.equal(failure, null, `the update failed; requests: ${requests.join(' ')}`);
    await waitUntil(() => appProcesses(installed).length === 1, 15000, 'the new version to start');
    [newPid] = appProcesses(installed);
    assert.notEqual(newPid, oldPid);
    assert.equal(sha256(readFileSync(`/proc/${newPid}/exe`)), sha256(readFileSync(next)));
    assert.ok(requests.includes('/download/kalemba-1.0.1-linux-x86_64'));
    // It got past the one-instance check and shows its window.
    await waitUntil(() => xWindows('Kalemba') === 1, 15000, 'the window of the new version');
  } finally {
    await app.quit();
  }
});
