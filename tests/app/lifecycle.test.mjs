// The life of the process in the real application: closing the window ends it, even in the
// middle of a download, whose partial file the next start resumes; a second start leaves the
// first instance alone, with or without a session bus.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';
import { appProcesses, isRunning, waitUntil, xWindows } from './process.mjs';

const PORT = 18765; // the test build's server URL
const KEY = 'tests/slow.bin';
const BODY = randomBytes(3 * 1024 * 1024);
const SHA256 = createHash('sha256').update(BODY).digest('hex');
const ENTRY = { version: 1, size: BODY.length, sha256: SHA256, url: `/api/resources/${KEY}`, minAppVersion: '1.0.0' };
const resources = join(process.env.XDG_DATA_HOME, 'be.meltrova.kalemba', 'resources');
const partial = join(resources, `${KEY}.part`);

// A copy of the test build of our own, so that its processes are told apart from any other.
const dir = join(process.env.KALEMBA_HOME, 'lifecycle');
const binary = join(dir, 'kalemba-test');
// No session bus for the program: none named, none in the runtime folder, and none started
// for the display (GLib starts one with dbus-launch, found through PATH; WebKit's helpers
// are found by their full paths).
const noBus = { ...process.env, PATH: '/nonexistent' };
delete noBus.DBUS_SESSION_BUS_ADDRESS;
delete noBus.XDG_RUNTIME_DIR;

let server;
let requests = [];
let bytesPerTick = 16 * 1024; // every 50 ms: about 320 kB/s, slowed down further below

before(async () => {
  mkdirSync(dir, { recursive: true });
  copyFileSync(process.env.KALEMBA_BINARY, binary);
  server = createServer((req, res) => {
    if (req.url !== ENTRY.url) return res.writeHead(404).end();
    requests.push({ url: req.url, range: req.headers.range ?? null });
    const from = Number(/^bytes=(\d+)-$/.exec(req.headers.range ?? '')?.[1] ?? 0);
    res.writeHead(from > 0 ? 206 : 200, {
      'Content-Length': BODY.length - from,
      ...(from > 0 ? { 'Content-Range': `bytes ${from}-${BODY.length - 1}/${BODY.length}` } : {}),
    });
    let at = from;
    const tick = setInterval(() => {
      if (at >= BODY.length) { clearInterval(tick); return res.end(); }
      const end = Math.min(at + bytesPerTick, BODY.length);
      res.write(BODY.subarray(at, end));
      at = end;
    }, 50);
    res.on('close', () => clearInterval(tick));
  });
  await new Promise((ok) => server.listen(PORT, '127.0.0.1', ok));
});
after(async () => {
  server.closeAllConnections();
  await new Promise((ok) => server.close(ok));
  rmSync(join(resources, 'tests'), { recursive: true, force: true });
  rmSync(dir, { recursive: true, force: true });
});

async function startApp() {
  const app = await WebDriver.start(process.env.KALEMBA_DRIVER, binary);
  await app.waitFor("return document.querySelector('.sidebar') !== null");
  const [pid] = appProcesses(binary);
  assert.ok(pid, 'the application process is found');
  return { app, pid };
}

test('closing the window during a slow download ends the process within 2 s; the next start resumes the file', async () => {
  bytesPerTick = 4 * 1024; // about 80 kB/s: the download would take some 40 s
  const first = await startApp();
  try {
    await first.app.execute(`
      const k = window.__KALEMBA__;
      window.__progress = null;
      k.invoke('download_resource', { key: arguments[0], entry: arguments[1], onProgress: new k.Channel((m) => { window.__progress = m; }) })
        .then((v) => { window.__done = { ok: v }; }, (e) => { window.__done = { err: e }; });
      return null;`, KEY, ENTRY);
    await first.app.waitFor('return window.__done || (window.__progress && window.__progress.downloaded >= 100000)', { timeoutMs: 15000 });
    assert.equal(await first.app.execute('return JSON.stringify(window.__done ?? null)'), 'null', 'the download is still running');

    const closed = Date.now();
    await first.app.cmd('DELETE', '/window');
    await waitUntil(() => !isRunning(first.pid), 5000, 'the process to end');
    const took = Date.now() - closed;
    assert.ok(took <= 2000, `the process ended ${took} ms after the window closed`);
  } finally {
    await first.app.quit();
  }

  const kept = statSync(partial).size;
  assert.ok(kept >= 100000 && kept < BODY.length, `partial file of ${kept} bytes`);
  assert.deepEqual(requests.map((r) => r.range), [null]);

  bytesPerTick = 256 * 1024;
  const second = await startApp();
  try {
    const r = await second.app.executeAsync(`
      const k = window.__KALEMBA__;
      return await k.invoke('download_resource', { key: args[0], entry: args[1], onProgress: new k.Channel(() => {}) });`, KEY, ENTRY);
    assert.deepEqual(r, { ok: null });
    assert.deepEqual(requests.map((q) => q.range), [null, `bytes=${kept}-`]);
    const installed = await second.app.executeAsync('return await window.__KALEMBA__.invoke("resources_installed", {});');
    assert.deepEqual(installed.ok[KEY], { version: 1, sha256: SHA256 });
    assert.equal(existsSync(partial), false);
  } finally {
    await second.app.quit();
    await waitUntil(() => !isRunning(second.pid), 10000, 'the second process to end');
  }
});

// Runs the copy directly (not through WebDriver) and waits for it to end by itself.
function secondStart(env) {
  const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  return new Promise((ok) => {
    const timer = setTimeout(() => { child.kill('SIGKILL'); ok({ code: 'still running after 10 s', stderr }); }, 10000);
    child.on('exit', (code) => { clearTimeout(timer); ok({ code, stderr }); });
  });
}

test('a second start with the first running leaves one process and one window, with or without a session bus', async () => {
  const { app, pid } = await startApp();
  try {
    // The first instance holds the application's name on the session bus of the display.
    const owner = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', 'be.meltrova.kalemba'], { encoding: 'utf8' });
    assert.equal(owner.stdout.trim(), '(true,)', owner.stderr);
    assert.equal(xWindows('Kalemba'), 1);

    for (const [label, env] of [['bus', process.env], ['no bus: the data folder\'s lock', noBus]]) {
      const second = await secondStart(env);
      assert.equal(second.code, 0, `${label}: ${second.stderr}`);
      assert.deepEqual(appProcesses(binary), [pid], label);
      assert.equal(xWindows('Kalemba'), 1, label);
    }
    // The first instance is untouched and answering.
    assert.equal(await app.title(), 'Kalemba');
    assert.deepEqual(await app.executeAsync('return await window.__KALEMBA__.invoke("cancel_recording", {});'), { ok: null });
  } finally {
    await app.quit();
    await waitUntil(() => !isRunning(pid), 10000, 'the process to end');
  }
});

test('without a session bus the first start holds the lock and a second start ends at once', async () => {
  // A program of an earlier test that is still ending holds the data folder's lock: this test's
  // first start would then be the second.
  await waitUntil(() => appProcesses(binary).length === 0, 10000, 'the earlier programs to end');
  const first = spawn(binary, [], { env: noBus, stdio: ['ignore', 'ignore', 'pipe'] });
  let firstErrors = '';
  first.stderr.on('data', (d) => { firstErrors += d; });
  try {
    const lock = join(process.env.XDG_DATA_HOME, 'be.meltrova.kalemba', 'instance.lock');
    await waitUntil(() => existsSync(lock) && spawnSync('flock', ['-n', lock, 'true']).status === 1, 10000, 'the lock to be held')
      .catch((e) => { throw new Error(`${e.message} (the first start ${isRunning(first.pid) ? 'runs' : 'has ended'}; its error output: ${JSON.stringify(firstErrors)})`); });
    await waitUntil(() => xWindows('Kalemba') === 1, 10000, 'the window');
    const started = Date.now();
    const second = await secondStart(noBus);
    assert.equal(second.code, 0, second.stderr);
    assert.ok(Date.now() - started < 5000);
    // Without a bus it cannot ask the first to show its window: it says so, naming it.
    assert.match(second.stderr, new RegExp(`^Kalemba: Kalemba est déjà ouvert \\(processus ${first.pid}\\)`, 'm'));
    assert.deepEqual(appProcesses(binary), [first.pid]);
    assert.equal(xWindows('Kalemba'), 1);
  } finally {
    first.kill('SIGTERM');
    await waitUntil(() => !isRunning(first.pid), 10000, 'the first instance to end');
  }
});
