// The speech model in the real application, against the development resource server: with
// no model installed the speaking page offers it; once it has downloaded, the game replaces
// the panel without a restart.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { devserver, devserverCatalog } from '../support/devserver.mjs';
import { startDriver } from '../support/display.mjs';
import { WebDriver } from '../support/webdriver.mjs';

const repo = join(import.meta.dirname, '..', '..');
const binary = process.env.KALEMBA_BINARY_LATER ?? join(repo, 'build', 'kalemba-test-1.11.0');
const catalogFile = devserverCatalog;
const MODEL_KEY = 'whisper/ggml-small.bin';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';


let driver;
let home;
let startedServer = false;

before(async () => {
  if (!existsSync(binary)) return;
  if (!existsSync(catalogFile)) devserver('prepare', '--langs', 'fr,en');
  if (!devserver('status').startsWith('running')) {
    devserver('start');
    startedServer = true;
  }
  home = mkdtempSync(join(process.env.KALEMBA_HOME ?? tmpdir(), 'model-'));
  driver = await startDriver({ ...process.env, XDG_DATA_HOME: join(home, 'data') });
});

after(() => {
  driver?.stop();
  if (startedServer) devserver('stop');
  if (home) rmSync(home, { recursive: true, force: true });
});

test('the missing model is offered, downloads, and the game appears without a restart', { skip: !existsSync(binary) && `no test build at ${binary}` }, async () => {
  const offered = JSON.parse(readFileSync(catalogFile, 'utf8')).resources[MODEL_KEY];
  assert.ok(offered, 'the development server offers the model');
  const app = await WebDriver.start(driver.url, binary);
  try {
    await app.execute(`localStorage.setItem('kalemba.native', 'fr'); localStorage.setItem('kalemba.target', 'en');
      window.__old = true; location.reload(); return null;`);
    await app.waitFor("return !window.__old && document.querySelector('[data-test=greeting]') !== null", { timeoutMs: 15000 });
    await app.execute("window.__start = performance.timeOrigin; location.hash = '#/jeux/production'; return null;");
    await app.waitFor("return document.querySelector('[data-test=model-download]') !== null && !document.querySelector('[data-test=splash]')",
      { timeoutMs: 15000 });
    assert.equal(await app.execute("return document.querySelector('[data-test=game]')"), null);

    const button = await app.cmd('POST', '/element', { using: 'css selector', value: '[data-test=model-download]' });
    await app.cmd('POST', `/element/${button[ELEMENT]}/click`, {});
    await app.waitFor("return document.querySelector('[data-test=game]') !== null && document.querySelector('[data-test=model-panel]') === null",
      { timeoutMs: 60000 });
    // Same page, same process: no reload happened on the way.
    assert.equal(await app.execute('return window.__start === performance.timeOrigin'), true);

    const resources = join(home, 'data', 'be.meltrova.kalemba', 'resources');
    const record = JSON.parse(readFileSync(join(resources, 'installed.json'), 'utf8'));
    assert.deepEqual(record[MODEL_KEY], { version: offered.version, sha256: offered.sha256 });
    assert.equal(statSync(join(resources, 'whisper', 'ggml-small.bin')).size, offered.size);
  } finally {
    await app.quit();
  }
});
