// Voice packs in the real application, against the development resource server: the first
// page that speaks (the listening game) has the packs of the learner's two languages download
// by themselves with progress; they are recorded in installed.json; a word is then read from
// its clip; a second start downloads nothing.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { devserver, devserverCatalog, devserverDir } from '../support/devserver.mjs';
import { startDriver } from '../support/display.mjs';
import { WebDriver } from '../support/webdriver.mjs';

const catalogFile = devserverCatalog;
const accessLog = join(devserverDir, 'run', 'access.log');
const PACK_KEYS = ['voices/fr.json', 'voices/fr.bin', 'voices/en.json', 'voices/en.bin'];
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

let driver;
let home;
let startedServer = false;

const catalogue = () => JSON.parse(readFileSync(catalogFile, 'utf8')).resources;
const logLines = () => (existsSync(accessLog) ? readFileSync(accessLog, 'utf8').split('\n').filter(Boolean) : []);
const resources = () => join(home, 'data', 'be.meltrova.kalemba', 'resources');
const record = () => {
  try {
    return JSON.parse(readFileSync(join(resources(), 'installed.json'), 'utf8'));
  } catch {
    return {};
  }
};

async function until(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

before(async () => {
  if (!existsSync(catalogFile) || !PACK_KEYS.every((k) => k in catalogue())) devserver('prepare', '--langs', 'fr,en');
  if (!devserver('status').startsWith('running')) {
    // Slowed down so that a pack takes a few seconds and sends progress on the way.
    devserver('start', '--rate', '2m');
    startedServer = true;
  }
  // A data folder of its own: no earlier start of the application has installed anything.
  home = mkdtempSync(join(process.env.KALEMBA_HOME ?? tmpdir(), 'voices-'));
  driver = await startDriver({ ...process.env, XDG_DATA_HOME: join(home, 'data') });
});

after(() => {
  driver?.stop();
  if (startedServer) devserver('stop');
  if (home) rmSync(home, { recursive: true, force: true });
});

// What the page sees: the host commands it sends (the bridge goes through `fetch`), the
// progress messages of its channels, and the source of every media element that starts playing.
const OBSERVE = `
  window.__seen = { commands: [], progress: [], played: [] };
  const fetchHost = window.fetch;
  window.fetch = async function (url, init) {
    const call = { name: String(url).replace('ipc://localhost/', ''), body: init?.body ?? null, status: null };
    if (String(url).startsWith('ipc:')) window.__seen.commands.push(call);
    const response = await fetchHost.call(this, url, init);
    call.status = response.status;
    return response;
  };
  Object.defineProperty(window.__KALEMBA__.Channel.prototype, 'onmessage', {
    configurable: true,
    get() { return this.__onmessage ?? null; },
    set(handler) { this.__onmessage = handler && ((m) => { window.__seen.progress.push(m); handler(m); }); },
  });
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    this.addEventListener('playing', () => window.__seen.played.push(this.currentSrc || this.src), { once: true });
    return play.call(this);
  };
  return null;`;

/** Opens the listening game once the home page is shown (the first navigation has ended). */
async function openListening(app) {
  await app.execute("location.hash = '#/jeux/ecoute'; return null;");
  await app.waitFor("return document.querySelector('[data-test=question]') !== null", { timeoutMs: 15000 });
}

async function click(app, selector) {
  const found = await app.cmd('POST', '/element', { using: 'css selector', value: selector });
  await app.cmd('POST', `/element/${found[ELEMENT]}/click`, {});
}

test('first use: both packs download by themselves with progress, are recorded, and a word plays its clip', async () => {
  const offered = catalogue();
  const app = await WebDriver.start(driver.url, process.env.KALEMBA_BINARY);
  try {
    // French speaker learning English.
    await app.execute(`localStorage.setItem('kalemba.native', 'fr'); localStorage.setItem('kalemba.target', 'en');
      window.__old = true; location.reload(); return null;`);
    await app.waitFor("return !window.__old && document.querySelector('[data-test=greeting]') !== null");
    await app.execute(OBSERVE);
    await openListening(app);

    const installed = await until(() => {
      const r = record();
      return PACK_KEYS.every((k) => k in r) && r;
    }, 120_000, 'the four pack resources in installed.json').catch(async (error) => {
      const page = await app.execute('return [location.hash, window.__seen.commands.map((c) => `${c.name} ${c.status}`)]');
      throw new Error(`${error.message}; the page at ${page[0]} sent: ${page[1].join(', ')}`);
    });
    for (const key of PACK_KEYS) {
      assert.deepEqual(installed[key], { version: offered[key].version, sha256: offered[key].sha256 }, key);
      assert.equal(statSync(join(resources(), ...key.split('/'))).size, offered[key].size, key);
    }
    assert.ok(!('whisper/ggml-small.bin' in installed), 'the speech model is not installed without being asked for');

    const seen = await app.execute('return window.__seen');
    const downloads = seen.commands.filter((c) => c.name === 'download_resource').map((c) => JSON.parse(c.body).key);
    assert.deepEqual(downloads, PACK_KEYS);
    for (const key of ['voices/fr.bin', 'voices/en.bin']) {
      const size = offered[key].size;
      const mine = seen.progress.filter((m) => m.total === size).map((m) => m.downloaded);
      assert.ok(mine.some((d) => d > 0 && d < size), `${key}: progress on the way (${mine.join(', ')})`);
      assert.equal(mine.at(-1), size, `${key}: the last message is the whole file`);
    }

    // Once the new English pack has been read back, the listen button plays the word's clip.
    await until(
      () => app.execute(`const c = window.__seen.commands;
        const last = c.findLastIndex((x) => x.name === 'download_resource');
        return c.slice(last).some((x) => x.name === 'read_resource' && x.body.includes('voices/en.bin') && x.status === 200);`),
      20_000,
      'the English pack to be read',
    );
    await click(app, '[data-test=question] [data-test=play]');
    const played = await until(() => app.execute('return window.__seen.played.length ? window.__seen.played : null'), 10_000, 'a clip to play');
    assert.match(played.at(-1), /^blob:/);
  } finally {
    await app.quit();
  }
});

test('a second start downloads nothing', async () => {
  const before = record();
  const mark = logLines().length;
  const app = await WebDriver.start(driver.url, process.env.KALEMBA_BINARY);
  try {
    await app.waitFor("return document.querySelector('[data-test=greeting]') !== null");
    await app.execute(OBSERVE);
    await openListening(app);
    // The packs are checked against the catalogue, which offers nothing newer.
    await until(() => logLines().slice(mark).some((l) => l.includes('GET /api/apps/kalemba/resources ')), 20_000, 'the catalogue request');
    await new Promise((r) => setTimeout(r, 2000));
    // The catalogue may be asked before the observer is in place on a loaded machine: the
    // server's log above is the proof that it was asked.
    const commands = await app.execute('return window.__seen.commands.map((c) => c.name)');
    assert.ok(!commands.includes('download_resource'), commands.join(', '));
    assert.deepEqual(logLines().slice(mark).filter((l) => l.includes('/api/resources/')), []);
    assert.deepEqual(record(), before);
  } finally {
    await app.quit();
  }
});
