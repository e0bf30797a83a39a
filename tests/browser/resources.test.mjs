// The resource store in the built front end, against a scripted double of the host bridge:
// the learner's two voice packs install by themselves, a failed download shows its error on
// the settings page, and downloading again clears it while the new download runs.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

// Runs in the page before its scripts: the host flag, `invoke`, `service` and `Channel` as the
// host injects them, answering resource commands from a script. The first download of
// voices/en.bin sends some progress, then fails; a later one waits for `__hostDouble.release()`.
const hostDouble = () => {
  const entry = (key, size) => ({ version: 1, size, sha256: 'c'.repeat(64), url: `/api/resources/${key}`, minAppVersion: null });
  const catalog = {
    'voices/fr.json': entry('voices/fr.json', 20_000),
    'voices/fr.bin': entry('voices/fr.bin', 3_000_000),
    'voices/en.json': entry('voices/en.json', 20_000),
    'voices/en.bin': entry('voices/en.bin', 3_000_000),
  };
  const installed = {};
  const calls = [];
  const waiting = [];
  const channels = new Map();
  let next = 1;
  class Channel {
    constructor(onmessage) {
      this.id = next++;
      this.onmessage = onmessage || null;
      channels.set(this.id, this);
    }
    close() { channels.delete(this.id); }
    toJSON() { return { __channel__: this.id }; }
  }
  const later = (ms) => new Promise((r) => setTimeout(r, ms));
  async function invoke(name, args = {}) {
    const sent = JSON.parse(JSON.stringify(args)); // what the real bridge would carry
    calls.push({ name, args: sent });
    await later(5);
    switch (name) {
      case 'resources_catalog': return structuredClone(catalog);
      case 'resources_installed': return structuredClone(installed);
      case 'read_resource': throw 'not_installed';
      case 'download_resource': {
        const channel = channels.get(sent.onProgress?.__channel__);
        if (!channel) throw 'invalid_args: `onProgress` must be a channel';
        const { key, entry: e } = sent;
        const tries = calls.filter((c) => c.name === name && c.args.key === key).length;
        channel.onmessage?.({ downloaded: 0, total: e.size });
        if (key === 'voices/en.bin') {
          channel.onmessage?.({ downloaded: e.size / 2, total: e.size });
          if (tries === 1) throw 'network: incomplete';
          await new Promise((r) => waiting.push(r));
        }
        channel.onmessage?.({ downloaded: e.size, total: e.size });
        installed[key] = { version: e.version, sha256: e.sha256 };
        return null;
      }
      default: throw `unknown_command: ${name}`;
    }
  }
  window.__hostDouble = { calls, release: () => waiting.splice(0).forEach((r) => r()) };
  window.__KALEMBA__ = Object.freeze({
    host: true,
    invoke,
    service: async (name) => { throw `unknown_service: ${name}`; },
    Channel,
  });
  localStorage.setItem('kalemba.native', 'fr');
  localStorage.setItem('kalemba.target', 'en');
};

test('a failed voice-pack download shows its error, and downloading again clears it', async () => {
  const { page, context } = await openPage(browser, `${process.env.KALEMBA_URL}#/reglages`, { init: hostDouble });
  const status = (lang) => page.locator(`[data-test=voice-${lang}] [data-test=voice-status]`);
  const downloads = () => page.evaluate(() => window.__hostDouble.calls.filter((c) => c.name === 'download_resource').map((c) => c.args.key));

  // Both packs were asked for without a click, in order; French installed, English failed.
  await page.waitForFunction(() => document.querySelector('[data-test=voice-en] [data-test=voice-status]')?.textContent.startsWith('Téléchargement impossible'));
  assert.deepEqual(await downloads(), ['voices/fr.json', 'voices/fr.bin', 'voices/en.json', 'voices/en.bin']);
  assert.equal(await status('fr').textContent(), 'Siwis (français)');

  await page.click('[data-test=voice-en] [data-test=voice-download]');
  await page.waitForFunction(() => document.querySelector('[data-test=voice-en] [data-test=voice-status]')?.textContent.includes('%'));
  // Only the missing part downloads again; the error is gone while it runs.
  assert.equal(await status('en').textContent(), 'Téléchargement… 50\u00a0%'); // French puts a no-break space before %
  assert.deepEqual((await downloads()).slice(4), ['voices/en.bin']);

  await page.evaluate(() => window.__hostDouble.release());
  await page.waitForFunction(() => document.querySelector('[data-test=voice-en] [data-test=voice-status]')?.textContent === 'Emma (anglais britannique)');
  assert.equal(await page.locator('[data-test=voice-en] [data-test=voice-download]').count(), 0);
  await context.close();
});

// The host double of an offline start: the server cannot be reached until `__hostDouble.online()`;
// then every download succeeds.
const offlineHost = () => {
  const entry = (key, size) => ({ version: 1, size, sha256: 'c'.repeat(64), url: `/api/resources/${key}`, minAppVersion: null });
  const catalog = Object.fromEntries(['fr', 'en'].flatMap((l) => [[`voices/${l}.json`, entry(`voices/${l}.json`, 20_000)], [`voices/${l}.bin`, entry(`voices/${l}.bin`, 3_000_000)]]));
  const installed = {};
  const calls = [];
  let online = false;
  class Channel {
    constructor(onmessage) { this.onmessage = onmessage || null; }
    close() {}
    toJSON() { return { __channel__: 1 }; }
  }
  async function invoke(name, args = {}) {
    calls.push({ name, key: args.key });
    await new Promise((r) => setTimeout(r, 5));
    switch (name) {
      case 'resources_catalog':
        if (!online) throw 'network: Could not connect to server';
        return structuredClone(catalog);
      case 'resources_installed': return structuredClone(installed);
      case 'read_resource': throw 'not_installed';
      case 'download_resource':
        args.onProgress.onmessage?.({ downloaded: args.entry.size, total: args.entry.size });
        installed[args.key] = { version: 1, sha256: args.entry.sha256 };
        return null;
      default: throw `unknown_command: ${name}`;
    }
  }
  window.__hostDouble = { calls, online: () => { online = true; } };
  window.__KALEMBA__ = Object.freeze({ host: true, invoke, service: async (name) => { throw `unknown_service: ${name}`; }, Channel });
  localStorage.setItem('kalemba.native', 'fr');
  localStorage.setItem('kalemba.target', 'en');
};

test('after an offline start the voices say so, are tried again on a click, and install by themselves once the server is back', async () => {
  const { page, context } = await openPage(browser, 'about:blank', { init: offlineHost });
  await page.clock.install();
  await page.goto(`${process.env.KALEMBA_URL}#/`);
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  const count = (name) => page.evaluate((n) => window.__hostDouble.calls.filter((c) => c.name === n).length, name);
  const downloads = () => page.evaluate(() => window.__hostDouble.calls.filter((c) => c.name === 'download_resource').map((c) => c.key));
  const status = (lang) => page.textContent(`[data-test=voice-${lang}] [data-test=voice-status]`);
  await page.waitForFunction(() => window.__hostDouble.calls.some((c) => c.name === 'resources_catalog'));

  // The settings show the failure on the voice lines, with a button that tries again at once.
  await page.evaluate(() => { location.hash = '#/reglages'; });
  await page.waitForSelector('[data-test=voice-fr] [data-test=voice-retry]');
  assert.equal((await status('fr')).replace(/\u00a0/g, ' '), 'Serveur injoignable : Kalemba réessaiera de lui-même, ou cliquez sur « Réessayer ».');
  const before = await count('resources_catalog');
  await page.click('[data-test=voice-fr] [data-test=voice-retry]');
  await page.waitForFunction((n) => window.__hostDouble.calls.filter((c) => c.name === 'resources_catalog').length > n, before);
  await page.waitForSelector('[data-test=voice-fr] [data-test=voice-retry]');

  // The server is back. Opening a game before the wait is over asks nothing; after it, the
  // packs of both languages download without a click.
  await page.evaluate(() => window.__hostDouble.online());
  const asked = await count('resources_catalog');
  await page.evaluate(() => { location.hash = '#/jeux/cartes'; });
  await page.waitForSelector('[data-test=card]');
  assert.equal(await count('resources_catalog'), asked);
  await page.evaluate(() => { location.hash = '#/'; });
  await page.clock.fastForward(10_000);
  await page.evaluate(() => { location.hash = '#/jeux/cartes'; });
  await page.waitForFunction(() => window.__hostDouble.calls.filter((c) => c.name === 'download_resource').length === 4);
  assert.deepEqual(await downloads(), ['voices/fr.json', 'voices/fr.bin', 'voices/en.json', 'voices/en.bin']);
  await page.evaluate(() => { location.hash = '#/reglages'; });
  await page.waitForFunction(() => document.querySelector('[data-test=voice-en] [data-test=voice-status]')?.textContent === 'Emma (anglais britannique)');
  assert.equal(await status('fr'), 'Siwis (français)');
  await context.close();
});
