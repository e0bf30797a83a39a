// The backup section of the settings page, in the built front end with a scripted host double:
// a backup exported at 1.11.0 and imported into a fresh profile restores every stored value
// byte for byte (after the data as it was is handed to the host); a file that is cut short,
// tampered with, of a newer format or not a backup changes nothing and says why; and a 1.11.0
// backup imported at 1.0.0 keeps the values 1.0.0 does not show.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium, openPage } from '../support/chromium.mjs';

const url = process.env.KALEMBA_URL;
const later = process.env.KALEMBA_URL_LATER;

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const now = Date.now();
const DAY = 86_400_000;
// A learner at 1.11.0: lists in two pairs, words practised in three languages, a placement,
// the reminder, games' choices, and a value of a later version this copy does not know.
const learner = {
  'kalemba.native': 'fr',
  'kalemba.target': 'en',
  'kalemba.rate': '1.15',
  'kalemba.goal': '100',
  'kalemba.sound': 'false',
  'kalemba.reminder': JSON.stringify({ enabled: false, hour: 7, minute: 30, lastNotifiedDay: '' }),
  'kalemba.progress': JSON.stringify({
    xp: 420, streak: 3, bestStreak: 6, lastDay: '2026-12-14', xpByDay: { '2026-12-14': 60, '2026-12-13': 40 },
    words: {
      'en:bases.hello': { box: 4, due: now + 8 * DAY, seen: 6, correct: 5 },
      'en:couleurs.red': { box: 1, due: now - DAY, seen: 2, correct: 1 },
      'it:bases.hello': { box: 2, due: now + DAY, seen: 3, correct: 2 },
      'es:maison.house': { box: 0, due: 0, seen: 1, correct: 0 },
    },
    sessions: [{ game: 'dictee', lang: 'it', score: 8, total: 10, xp: 90, at: now - DAY }],
    laterField: { kept: true },
  }),
  'kalemba.lists': JSON.stringify([
    { id: 'voyage', name: 'Voyage', langA: 'fr', langB: 'en', words: [{ id: 'w1', a: 'gare', b: 'station' }],
      sentences: [{ id: 's1', a: 'Où est la gare ?', b: 'Where is the station?' }], updatedAt: now - DAY },
    { id: 'cuisine', name: 'Cuisine', langA: 'fr', langB: 'en', words: [{ id: 'w1', a: 'pain', b: 'bread' }],
      sentences: [], updatedAt: now - 2 * DAY },
  ]),
  'kalemba.placement': JSON.stringify({ start: 'A2', skipped: ['bases', 'couleurs'], at: now - 3 * DAY }),
  'kalemba.theme.dictee': 'maison',
  'kalemba.theme.grammaire': 'conjugaison',
  'kalemba.production.mode': 'phrases',
  'kalemba.later.setting': '{"shape":"unknown here"}',
};

/**
 * Seeds the storage once per tab and stands in for the host window: platform services answer
 * from `services`, and every call is recorded in the tab's session storage, so that the calls
 * made just before a reload can be read after it.
 */
function init({ storage, services }) {
  return `(() => {
    if (location.protocol === 'about:') return;
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.clear();
      for (const [key, value] of Object.entries(${JSON.stringify(storage)})) localStorage.setItem(key, value);
    }
    const services = ${JSON.stringify(services)};
    const record = (call) => sessionStorage.setItem('calls', JSON.stringify([...JSON.parse(sessionStorage.getItem('calls') || '[]'), call]));
    const answer = (table, name, args) => {
      record({ name, ...args });
      if (!(name in table)) return Promise.reject('unknown: ' + name);
      const value = table[name];
      return value && typeof value === 'object' && 'reject' in value ? Promise.reject(value.reject) : Promise.resolve(value);
    };
    window.__KALEMBA__ = {
      host: true,
      Channel: class { constructor(m) { this.id = 1; this.onmessage = m; } close() {} },
      invoke: (name, args) => answer({ resources_installed: {}, resources_catalog: {} }, name, args),
      service: (name, args) => answer(services, name, args),
    };
  })();`;
}

const hostServices = {
  'notification.permission_state': 'granted',
  'updater.check': null,
  'dialog.save': '/home/ana/kalemba-backup.json',
  'fs.write_text_file': null,
  'backup.keep': 'kalemba-backup-20261215-100000-000.json',
};

async function settings(base, { storage = { 'kalemba.native': 'fr', 'kalemba.target': 'en' }, services = hostServices } = {}) {
  const { page, context, errors } = await openPage(browser, 'about:blank', { init: init({ storage, services }) });
  await page.goto(`${base}#/reglages`);
  await page.waitForSelector('[data-test=backup]');
  await page.waitForSelector('[data-test=splash]', { state: 'detached' });
  return { page, context, errors };
}

const learnerValues = (page) =>
  page.evaluate(() => Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('kalemba.')).sort().map((k) => [k, localStorage.getItem(k)])));
const calls = async (page, name) =>
  JSON.parse((await page.evaluate(() => sessionStorage.getItem('calls'))) ?? '[]').filter((c) => c.name === name);
const note = (page) => page.locator('[data-test=backup-note]');

/** Exports the learner's backup from a 1.11.0 profile; answers the file and the values it was made of. */
async function exportAtLater(storage = learner) {
  const { page, context, errors } = await settings(later, { storage });
  const values = await learnerValues(page);
  await page.click('[data-test=backup-export]');
  await page.waitForFunction(() => document.querySelector('[data-test=backup-note]')?.textContent.trim() !== '');
  assert.equal((await note(page).textContent()).trim(), 'Sauvegarde enregistrée.');
  const [dialog] = await calls(page, 'dialog.save');
  assert.equal(dialog.filter, 'json');
  assert.match(dialog.defaultName, /^kalemba-backup-\d{4}-\d{2}-\d{2}\.json$/);
  const [written] = await calls(page, 'fs.write_text_file');
  assert.equal(written.path, '/home/ana/kalemba-backup.json');
  assert.deepEqual(errors, []);
  await context.close();
  return { file: written.contents, values };
}

const choose = (page, text, name = 'kalemba-backup.json') =>
  page.setInputFiles('[data-test=backup-file-input]', { name, mimeType: 'application/json', buffer: Buffer.from(text) });

/** Imports `file` after its preview and the second click; answers once the page has reloaded. */
async function restore(page, file) {
  await choose(page, file);
  await page.waitForSelector('[data-test=backup-preview]');
  const button = page.locator('[data-test=backup-restore]');
  await button.click();
  assert.equal((await button.textContent()).trim(), 'Cliquez à nouveau pour confirmer');
  await Promise.all([page.waitForEvent('load'), button.click()]);
  await page.waitForSelector('[data-test=backup]');
  await page.waitForFunction(() => document.querySelector('[data-test=backup-note]')?.textContent.trim() === 'Sauvegarde restaurée.');
}

test('a backup exported at 1.11.0 restores every stored value byte for byte in a fresh profile', async () => {
  const { file, values } = await exportAtLater();
  assert.equal(JSON.parse(values['kalemba.lists']).length, 2);

  const { page, context, errors } = await settings(later);
  const fresh = await learnerValues(page);
  await choose(page, file);
  const preview = page.locator('[data-test=backup-preview]');
  await preview.waitFor();
  assert.equal(await page.locator('[data-test=backup-lists]').textContent(), 'Listes\u00a0: 2');
  assert.equal(await page.locator('[data-test=backup-words]').textContent(), 'Mots pratiqués\u00a0: 4');
  assert.equal(await page.locator('[data-test=backup-xp]').textContent(), '420 XP');
  assert.equal(await page.locator('[data-test=backup-version]').textContent(), 'Kalemba 1.11.0');
  assert.match(await preview.locator('h3').textContent(), /^Sauvegarde du \d{1,2} décembre 20\d\d/);
  assert.deepEqual(await learnerValues(page), fresh, 'the preview changes nothing');

  await restore(page, file);
  assert.deepEqual(await learnerValues(page), values);
  // The data as it was went to the host first, as a backup it can read back.
  const [kept] = await calls(page, 'backup.keep');
  assert.deepEqual(Object.keys(kept), ['name', 'contents']);
  assert.deepEqual(JSON.parse(kept.contents).data, fresh);
  // The restored learner is shown: the lists page has both lists.
  await page.goto(`${later}#/listes`);
  await page.waitForSelector('text=Voyage');
  await page.waitForSelector('text=Cuisine');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a file cut short, tampered with, of a newer format or not a backup changes nothing and says why', async () => {
  const { file } = await exportAtLater();
  const fields = JSON.parse(file);
  const tampered = JSON.stringify({ ...fields, data: { ...fields.data, 'kalemba.goal': '200' } }, null, 2);
  const newer = JSON.stringify({ format: 'kalemba-backup', version: 2, app: '2.0.0', payload: 'elsewhere' });
  const cases = [
    [file.slice(0, Math.floor(file.length * 0.6)), "Cette sauvegarde est incomplète\u00a0: le fichier a été coupé. Rien n'a été modifié."],
    [tampered, "Cette sauvegarde a été modifiée après son export (la somme de contrôle ne correspond plus). Rien n'a été modifié."],
    [newer, "Cette sauvegarde vient d'une version plus récente de Kalemba\u00a0: mettez l'application à jour pour l'importer. Rien n'a été modifié."],
    ['fr;en\nchat;cat\n', "Ce fichier n'est pas une sauvegarde Kalemba lisible. Rien n'a été modifié."],
  ];
  const { page, context, errors } = await settings(later, { storage: { ...learner, 'kalemba.goal': '50' } });
  const values = await learnerValues(page);
  for (const [text, reason] of cases) {
    await choose(page, text);
    await page.waitForFunction((r) => document.querySelector('[data-test=backup-note]')?.textContent.trim() === r, reason);
    assert.equal(await page.locator('[data-test=backup-preview]').count(), 0);
    assert.deepEqual(await learnerValues(page), values);
  }
  // A whole file whose preview was shown, when the host cannot keep the data as it was first.
  await context.close();
  const refusing = await settings(later, { storage: learner, services: { ...hostServices, 'backup.keep': { reject: 'disk: No space left on device' } } });
  const before = await learnerValues(refusing.page);
  await choose(refusing.page, file);
  await refusing.page.waitForSelector('[data-test=backup-preview]');
  await refusing.page.click('[data-test=backup-restore]');
  await refusing.page.click('[data-test=backup-restore]');
  await refusing.page.waitForFunction(() => document.querySelector('[data-test=backup-note]')?.textContent.includes('automatique'));
  assert.equal(
    (await note(refusing.page).textContent()).trim(),
    "Vos données actuelles n'ont pas pu être gardées dans une sauvegarde automatique\u00a0: rien n'a été remplacé.",
  );
  assert.deepEqual(await learnerValues(refusing.page), before);
  assert.deepEqual([...errors, ...refusing.errors], []);
  await refusing.context.close();
});

test('a 1.11.0 backup imported at 1.0.0 keeps what 1.0.0 does not show', async () => {
  // Besides records in Italian and Spanish, a list in two languages 1.0.0 does not offer.
  const lists = [...JSON.parse(learner['kalemba.lists']),
    { id: 'reise', name: 'Reise', langA: 'it', langB: 'de', words: [{ id: 'w1', a: 'stazione', b: 'Bahnhof' }],
      sentences: [], updatedAt: now - DAY }];
  const { file, values } = await exportAtLater({ ...learner, 'kalemba.lists': JSON.stringify(lists) });
  const { page, context, errors } = await settings(url);
  // 1.0.0 has neither lists nor a placement level: its texts speak of neither, nor does the preview.
  assert.equal((await page.textContent('[data-test=backup-help]')).trim(),
    'Enregistrez toutes vos données dans un fichier (réglages, progression, séances, XP et série), ou retrouvez-les depuis une sauvegarde.');
  await choose(page, file);
  await page.waitForSelector('[data-test=backup-preview]');
  assert.equal(await page.locator('[data-test=backup-lists]').count(), 0);
  assert.match(await page.textContent('[data-test=backup-preview] ul'), /Mots pratiqués/);
  await restore(page, file);
  // The lists' store is read (the flash cards offer lists as themes) and the page started again.
  await page.evaluate(() => { location.hash = '#/jeux/cartes'; });
  await page.waitForSelector('[data-test=picker-chip]');
  await page.reload();
  await page.evaluate(() => { location.hash = '#/reglages'; });
  await page.waitForSelector('[data-test=backup]');
  const restored = await learnerValues(page);
  assert.deepEqual(JSON.parse(restored['kalemba.lists']).map((l) => l.id), ['voyage', 'cuisine', 'reise']);
  for (const key of ['kalemba.progress', 'kalemba.lists', 'kalemba.placement', 'kalemba.theme.dictee',
    'kalemba.theme.grammaire', 'kalemba.production.mode', 'kalemba.later.setting', 'kalemba.rate', 'kalemba.reminder']) {
    assert.equal(restored[key], values[key], key);
  }
  // And 1.0.0 shows what it knows.
  assert.equal(await page.locator('[data-test=rate-value]').textContent(), '1.15×');
  assert.deepEqual(errors, []);
  await context.close();
});
