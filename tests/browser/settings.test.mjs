// The settings page and the two services behind it, in the built front end: the daily reminder
// driven by the page's clock with a scripted host double that records the notifications, the
// refused permission, the reset with its confirmation, and the update banner. With
// KALEMBA_SCREENSHOTS set to a folder, the page inside the host double is saved there as
// settings-fr.png.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

const url = process.env.KALEMBA_URL;
// With KALEMBA_SCREENSHOTS set, the pictures of docs/screenshots/ are refreshed.
const shots = process.env.KALEMBA_SCREENSHOTS ? join(import.meta.dirname, '..', '..', 'docs', 'screenshots') : null;
const MINUTE = 60_000;

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

/**
 * Seeds the storage once per tab and, with `host`, stands in for the host window: platform
 * services answer from `host` and every call is recorded in `window.__calls`.
 */
function init({ storage = {}, host = null }) {
  return `(() => {
    if (location.protocol === 'about:') return;
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.clear();
      const storage = ${JSON.stringify({ 'kalemba.native': 'fr', 'kalemba.target': 'en', 'kalemba.uilang': 'auto', ...storage })};
      for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    }
    const host = ${JSON.stringify(host)};
    if (!host) return;
    window.__calls = [];
    class Channel { constructor(onmessage) { this.id = 1; this.onmessage = onmessage; } close() {} }
    const answer = (table, name, args) => {
      window.__calls.push(args && Object.keys(args).length ? { name, ...args } : { name });
      if (!(name in table)) return Promise.reject('unknown: ' + name);
      const value = table[name];
      return value && typeof value === 'object' && 'reject' in value ? Promise.reject(value.reject) : Promise.resolve(value);
    };
    window.__KALEMBA__ = {
      host: true,
      Channel,
      invoke: (name, args) => answer(host.commands || {}, name, args),
      service: (name, args) => answer(host.services || {}, name, args),
    };
  })();`;
}

const granted = {
  'notification.permission_state': 'granted',
  'notification.request_permission': 'granted',
  'notification.notify': null,
  'updater.check': null,
};
const noResources = { resources_installed: {}, resources_catalog: {} };

async function open(path, { time, ...options }) {
  const { page, context, errors } = await openPage(browser, 'about:blank', { init: init(options) });
  if (time) await page.clock.install({ time });
  await page.goto(`${url}#${path}`);
  await page.waitForSelector('.sidebar');
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  return { page, context, errors };
}

const notified = (page) =>
  page.evaluate(() => window.__calls.filter((c) => c.name === 'notification.notify').map(({ title, body }) => ({ title, body })));
const stored = async (page, key) => JSON.parse(await page.evaluate((k) => localStorage.getItem(k), key));
const reminder = (fields) => JSON.stringify({ enabled: true, hour: 18, minute: 0, lastNotifiedDay: '', ...fields });
const DAILY = { title: 'Kalemba', body: "C'est l'heure de votre session Kalemba du jour ! 🦔" };

test('the reminder comes at the first check at or after its time, once, on a day not played', async () => {
  // Wednesday 5 March 2025, 17:50 in Brussels.
  const { page, context, errors } = await open('/', {
    time: new Date('2025-03-05T16:50:00Z'),
    storage: { 'kalemba.reminder': reminder() },
    host: { services: granted, commands: noResources },
  });
  await page.clock.runFor(8 * MINUTE); // 17:58
  assert.deepEqual(await notified(page), []);
  await page.clock.runFor(3 * MINUTE); // 18:01: the check of about 18:00 has run
  assert.deepEqual(await notified(page), [DAILY]);
  assert.equal((await stored(page, 'kalemba.reminder')).lastNotifiedDay, '2025-03-05');
  await page.clock.runFor(5 * 60 * MINUTE); // 23:01
  assert.deepEqual(await notified(page), [DAILY]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a day already played brings no reminder; the next day without play does', async () => {
  const { page, context, errors } = await open('/', {
    time: new Date('2025-03-05T16:50:00Z'),
    storage: {
      'kalemba.reminder': reminder(),
      'kalemba.progress': JSON.stringify({ xp: 10, streak: 1, bestStreak: 1, lastDay: '2025-03-05', xpByDay: { '2025-03-05': 10 }, words: {}, sessions: [] }),
    },
    host: { services: granted, commands: noResources },
  });
  await page.clock.runFor(6 * 60 * MINUTE); // 23:50
  assert.deepEqual(await notified(page), []);
  await page.clock.runFor(17 * 60 * MINUTE); // Thursday 16:50
  assert.deepEqual(await notified(page), []);
  await page.clock.runFor(80 * MINUTE); // Thursday 18:10
  assert.deepEqual(await notified(page), [DAILY]);
  assert.equal((await stored(page, 'kalemba.reminder')).lastNotifiedDay, '2025-03-06');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a refused permission unticks the box and says why', async () => {
  const { page, context, errors } = await open('/reglages', {
    host: {
      services: { ...granted, 'notification.permission_state': 'denied', 'notification.request_permission': 'denied' },
      commands: noResources,
    },
  });
  assert.equal(await page.title(), 'Réglages');
  const box = page.locator('[data-test=reminder-enable]');
  assert.equal(await box.isEnabled(), true);
  assert.equal(await page.locator('[data-test=reminder-denied]').count(), 0);
  await box.click();
  await page.waitForSelector('[data-test=reminder-denied]');
  assert.equal(await box.isChecked(), false);
  assert.equal(await page.textContent('[data-test=reminder-denied]'),
    'Les notifications sont bloquées : autorisez-les pour Kalemba dans les réglages de votre système.');
  assert.equal(await page.locator('[data-test=reminder-settings]').count(), 0);
  assert.equal((await stored(page, 'kalemba.reminder')).enabled, false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('enabling the reminder shows its time, changes it, and sends a preview', async () => {
  // 10:00 in Brussels: the reminder of 18:00 is not due yet.
  const { page, context, errors } = await open('/reglages', {
    time: new Date('2025-03-05T09:00:00Z'),
    host: { services: granted, commands: noResources },
  });
  await page.check('[data-test=reminder-enable]');
  await page.waitForSelector('[data-test=reminder-settings]');
  assert.equal(await page.locator('[data-test=reminder-denied]').count(), 0);
  assert.equal(await page.$eval('[data-test=reminder-hour]', (s) => s.selectedOptions[0].textContent), '18');
  assert.equal(await page.$eval('[data-test=reminder-minute]', (s) => s.selectedOptions[0].textContent), '00');
  await page.selectOption('[data-test=reminder-hour]', '7');
  await page.selectOption('[data-test=reminder-minute]', '5');
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('kalemba.reminder')).minute === 5);
  assert.deepEqual(await stored(page, 'kalemba.reminder'), { enabled: true, hour: 7, minute: 5, lastNotifiedDay: '2025-03-05' });
  // 07:05 had passed at 10:00 and nothing was played: the change fired today's reminder.
  assert.deepEqual(await notified(page), [DAILY]);

  const test = page.locator('[data-test=reminder-test]');
  assert.equal((await test.textContent()).trim(), 'Tester maintenant');
  await test.click();
  await page.waitForFunction(() => document.querySelector('[data-test=reminder-test]').textContent.trim() === '✓ Envoyée');
  assert.deepEqual((await notified(page)).at(-1), { title: 'Kalemba', body: 'Ceci est un aperçu du rappel quotidien.' });
  await page.clock.runFor(2600);
  assert.equal((await test.textContent()).trim(), 'Tester maintenant');

  await page.uncheck('[data-test=reminder-enable]');
  assert.equal(await page.locator('[data-test=reminder-settings]').count(), 0);
  assert.equal((await stored(page, 'kalemba.reminder')).enabled, false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the reset needs a second click within 4 s and keeps settings and lists', async () => {
  // A list in its stored (already repaired) form, so that loading it writes it back unchanged.
  const lists = JSON.stringify([{ id: 'l1', name: 'Cuisine', langA: 'en', langB: 'fr', words: [{ id: 'r1', a: 'pan', b: 'la poêle' }], sentences: [], updatedAt: 1 }]);
  const { page, context, errors } = await open('/reglages', {
    time: new Date('2025-03-05T09:00:00Z'),
    storage: {
      'kalemba.native': 'en',
      'kalemba.target': 'fr',
      'kalemba.goal': '100',
      'kalemba.lists': lists,
      'kalemba.reminder': reminder({ enabled: false, hour: 7 }),
      'kalemba.progress': JSON.stringify({ xp: 340, streak: 3, bestStreak: 5, lastDay: '2025-03-04', xpByDay: { '2025-03-04': 40 }, words: {}, sessions: [] }),
    },
  });
  const reset = page.locator('[data-test=reset]');
  const label = async () => (await reset.textContent()).trim();
  assert.equal(await label(), 'Reset my progress');
  assert.equal(await page.locator('[data-test=reset-done]').count(), 0);
  await reset.click();
  assert.equal(await label(), 'Click again to confirm');
  await page.clock.runFor(4100);
  assert.equal(await label(), 'Reset my progress');
  assert.equal((await stored(page, 'kalemba.progress')).xp, 340);

  await reset.click();
  await page.clock.runFor(3000);
  await reset.click();
  assert.equal(await label(), 'Reset my progress');
  // 1.0.0 shows no lists (it keeps those stored all the same): its message does not name them.
  assert.equal((await page.textContent('[data-test=reset-done]')).trim(), 'Your progress has been reset. Your settings are kept.');
  assert.deepEqual(await stored(page, 'kalemba.progress'),
    { xp: 0, streak: 0, bestStreak: 0, lastDay: '', xpByDay: {}, words: {}, sessions: [] });
  assert.equal((await page.textContent('[data-test=xp]')).trim(), '⭐ 0 XP');
  const kept = await page.evaluate(() => Object.fromEntries(
    ['kalemba.native', 'kalemba.target', 'kalemba.goal', 'kalemba.lists', 'kalemba.reminder'].map((k) => [k, localStorage.getItem(k)])));
  assert.deepEqual(JSON.parse(kept['kalemba.lists']), JSON.parse(lists));
  delete kept['kalemba.lists'];
  assert.deepEqual(kept, {
    'kalemba.native': 'en', 'kalemba.target': 'fr', 'kalemba.goal': '100',
    'kalemba.reminder': reminder({ enabled: false, hour: 7 }),
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test('in a plain browser: no reminder, no update check, the notes of this version', async () => {
  const { page, context, errors } = await open('/reglages', { storage: { 'kalemba.native': 'en', 'kalemba.target': 'fr' } });
  assert.equal(await page.title(), 'Settings');
  assert.equal(await page.locator('[data-test=reminder-enable]').isDisabled(), true);
  assert.match(await page.textContent('[data-test=reminder-help]'), /only available in the installed app/);
  assert.equal(await page.locator('[data-test=update-banner]').count(), 0);
  assert.equal(await page.textContent('[data-test=whats-new] h2'), "What's new in version 1.0.0");
  assert.deepEqual(await page.$$eval('[data-test=notes-title]', (els) => els.map((e) => e.textContent)),
    ['✨ Added', '🔧 Changed', '🗑️ Removed']);
  assert.equal(await page.locator('[data-test=notes-item]').count(), 6);
  assert.deepEqual(await page.$$eval('.voice', (els) => els.map((e) => e.dataset.test)), ['voice-fr', 'voice-en']);
  // The slider shows the rate with two decimals.
  await page.locator('[data-test=rate]').fill('1.05');
  assert.equal(await page.textContent('[data-test=rate-value]'), '1.05×');
  assert.equal(await page.evaluate(() => localStorage.getItem('kalemba.rate')), '1.05');
  assert.deepEqual(errors, []);
  await context.close();
});

test('inside the host an offered update shows under the header and installs, then restarts', async () => {
  const catalog = {
    'voices/fr.json': { version: 1, size: 20480, sha256: 'a'.repeat(64), url: '/api/resources/voices/fr.json', minAppVersion: null },
    'voices/fr.bin': { version: 1, size: 13107200, sha256: 'b'.repeat(64), url: '/api/resources/voices/fr.bin', minAppVersion: null },
    'voices/en.json': { version: 1, size: 20480, sha256: 'c'.repeat(64), url: '/api/resources/voices/en.json', minAppVersion: null },
    'voices/en.bin': { version: 1, size: 13107200, sha256: 'd'.repeat(64), url: '/api/resources/voices/en.bin', minAppVersion: null },
  };
  const installed = { 'voices/fr.json': { version: 1, sha256: 'a'.repeat(64) }, 'voices/fr.bin': { version: 1, sha256: 'b'.repeat(64) } };
  const { page, context, errors } = await open('/reglages', {
    storage: { 'kalemba.reminder': reminder({ hour: 21 }) },
    host: {
      services: {
        ...granted,
        'updater.check': { version: '1.1.0', notes: '## Corrigé\n- Le son revient', pubDate: '2025-03-01T10:00:00Z' },
        'updater.download_and_install': null,
        'process.restart': null,
      },
      // Downloads fail here: the English pack stays offered.
      commands: { resources_installed: installed, resources_catalog: catalog, download_resource: { reject: 'network: HTTP 503' } },
    },
  });
  const banner = page.locator('[data-test=update-banner]');
  await banner.waitFor();
  assert.equal(await page.textContent('[data-test=update-text]'), '✨ Nouvelle version de Kalemba disponible (v1.1.0)');

  // The voices: French installed, English offered for download with its size.
  assert.equal(await page.textContent('[data-test=voice-fr] [data-test=voice-status]'), 'Siwis (français)');
  await page.waitForSelector('[data-test=voice-en] [data-test=voice-download]');
  assert.equal((await page.textContent('[data-test=voice-en] [data-test=voice-download]')).trim(), 'Télécharger (12,5 Mo)');

  if (shots) {
    const overflow = await page.$eval('main', (m) => m.scrollHeight - m.clientHeight);
    await page.setViewportSize({ width: 1280, height: 820 + overflow });
    await page.screenshot({ path: join(shots, 'settings-fr.png') });
  }

  await page.click('[data-test=update-notes-toggle]');
  assert.equal(await page.textContent('[data-test=update-notes] [data-test=notes-title]'), '🐞 Corrigé');
  assert.equal(await page.textContent('[data-test=update-notes] [data-test=notes-item]'), 'Le son revient');

  await page.click('[data-test=update-install]');
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'process.restart'));
  const updaterCalls = await page.evaluate(() => window.__calls.map((c) => c.name).filter((n) => /^(updater|process)\./.test(n)));
  assert.deepEqual(updaterCalls, ['updater.check', 'updater.download_and_install', 'process.restart']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('on macOS the reminder is absent and the update opens the download page', async () => {
  const mac = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko)';
  const { page, context, errors } = await openPage(browser, 'about:blank', {
    init: `Object.defineProperty(navigator, 'userAgent', { get: () => ${JSON.stringify(mac)} });\n${init({
      storage: { 'kalemba.reminder': reminder({ hour: 0 }) },
      host: { services: { ...granted, 'updater.check': { version: '1.1.0', notes: '' }, 'opener.open_url': null }, commands: noResources },
    })}`,
  });
  await page.goto(`${url}#/reglages`);
  await page.waitForSelector('[data-test=update-banner]');
  assert.equal(await page.locator('[data-test=reminder]').count(), 0);
  assert.equal(await page.locator('[data-test=update-notes-toggle]').count(), 0);
  const button = page.locator('[data-test=update-install]');
  assert.equal((await button.textContent()).trim(), 'Télécharger la mise à jour');
  await button.click();
  await page.waitForSelector('[data-test=update-started]');
  assert.match(await page.textContent('[data-test=update-started]'), /Ouvrez le fichier \.dmg/);
  const calls = await page.evaluate(() => window.__calls.filter((c) => c.name.includes('.')));
  assert.deepEqual(calls, [
    { name: 'sound.output_state' }, // the voices ask once whether anything can play sound
    { name: 'updater.check' },
    { name: 'opener.open_url', url: 'https://kalemba.meltrova.be/telechargement/kalemba?platform=mac' },
  ]);
  assert.deepEqual(errors, []);
  await context.close();
});
