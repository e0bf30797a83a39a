// The learner's own lists in the built front end: creating a list, adding rows, importing
// pasted lines, exporting, and playing the list in the flash cards.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { saveShot } from '../support/shots.mjs';
import { launchChromium, openPage } from '../support/chromium.mjs';


/** Before the page's scripts: a French speaker learning English, a seeded Math.random, more in `storage`. */
function init(storage = {}) {
  return {
    content: `(() => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      const entries = ${JSON.stringify({ 'kalemba.native': 'fr', 'kalemba.target': 'en', ...storage })};
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      let state = 424242;
      Math.random = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let x = state;
        x = Math.imul(x ^ (x >>> 15), x | 1);
        x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
        return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
      };
    })();`,
  };
}

async function open(url, storage) {
  const opened = await openPage(browser, url, { init: init(storage) });
  await opened.page.waitForSelector('[data-test=splash]', { state: 'detached' });
  return opened;
}

const storedLists = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.lists')));
const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent.trim()));
const values = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.value));

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

test('a list created, filled by hand and by import, exported, then played in the flash cards', async () => {
  const { page, context, errors } = await open(`${process.env.KALEMBA_URL_LATER}#/listes`);
  await page.waitForSelector('[data-test=no-lists]');
  assert.equal(await page.title(), 'Mes listes');

  // The creation form: the name field has the focus; choosing on one side the language of the
  // other side moves the other side to the first offered language that differs.
  await page.click('[data-test=new-list]');
  assert.equal(await page.$('[data-test=new-list]'), null);
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.test), 'list-name');
  await page.fill('[data-test=list-name]', '  Vocabulaire   du voyage ');
  await page.click('[data-test=lang-b] button');
  await page.click('[data-test=lang-b] [role=option]:has-text("Allemand")');
  await page.click('[data-test=lang-a] button');
  await page.click('[data-test=lang-a] [role=option]:has-text("Allemand")');
  assert.match(await page.textContent('[data-test=lang-b] button'), /Français/);
  await page.click('[data-test=lang-a] button');
  await page.click('[data-test=lang-a] [role=option]:has-text("Français")');
  assert.match(await page.textContent('[data-test=lang-b] button'), /Anglais/);
  await page.click('[data-test=lang-b] button');
  await page.click('[data-test=lang-b] [role=option]:has-text("Allemand")');
  await page.click('[data-test=create]');

  await page.waitForURL(/#\/listes\/[0-9a-z]{10}$/);
  const id = page.url().split('/').pop();
  await page.waitForSelector('[data-test=add-form]');
  assert.equal(await page.title(), 'Vocabulaire du voyage');
  assert.deepEqual(
    (await storedLists(page)).map(({ updatedAt, ...rest }) => rest),
    [{ id, name: 'Vocabulaire du voyage', langA: 'fr', langB: 'de', words: [], sentences: [] }],
  );

  // Two rows by hand; the second repeats the first's French word.
  assert.equal(await page.isDisabled('[data-test=add]'), true);
  await page.fill('[data-test=new-a]', 'la table');
  await page.fill('[data-test=new-b]', 'der Tisch');
  await page.press('[data-test=new-b]', 'Enter');
  await page.waitForSelector('[data-test=row]');
  assert.deepEqual(await values(page, '[data-test=new-a], [data-test=new-b]'), ['', '']);
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.test), 'new-a');
  await page.fill('[data-test=new-a]', 'table');
  await page.fill('[data-test=new-b]', 'Tabelle');
  await page.click('[data-test=add]');
  await page.waitForSelector('[data-test=row-note]');
  assert.deepEqual(await texts(page, '[data-test=row-note]'), ['Doublon : déjà présent plus haut dans la liste']);
  assert.match(await page.textContent('[data-test=duplicates]'), /^1 mot en double/);
  assert.equal(await page.textContent('[data-test=row-count]'), '2 / 500');

  // Pasted lines with a header and a blank line.
  await page.click('[data-test=import-toggle]');
  await page.fill('[data-test=import-text]', 'fr;de\nchat;Katze\n\nmaison;Haus');
  await page.click('[data-test=import-add]');
  assert.equal(await page.textContent('[data-test=import-note]'), '2 mots ajoutés');
  assert.equal(await page.inputValue('[data-test=import-text]'), '');
  assert.deepEqual(await values(page, '[data-test=row-a]'), ['la table', 'table', 'chat', 'maison']);

  // A text without a usable line.
  await page.click('[data-test=import-toggle]');
  if (process.env.KALEMBA_SCREENSHOTS) {
    await page.mouse.move(0, 0);
    await page.waitForTimeout(300);
    saveShot(await page.screenshot(), 'lists.png');
  }
  await page.click('[data-test=import-toggle]');
  await page.fill('[data-test=import-text]', 'a\tb\nc d\ne f');
  await page.click('[data-test=import-add]');
  assert.match(await page.textContent('[data-test=import-note]'), /^Aucune ligne utilisable/);

  // The duplicate goes; an edit in place is stored at once; an emptied side makes the row incomplete.
  await page.click('[data-test=row]:nth-child(2) [data-test=row-delete]');
  await page.fill('[data-test=row]:nth-child(3) [data-test=row-b]', 'das Haus');
  await page.fill('[data-test=row]:nth-child(2) [data-test=row-b]', '');
  assert.deepEqual(await texts(page, '[data-test=row-note]'), ['Ligne incomplète : elle est ignorée dans les jeux']);
  assert.equal(await page.textContent('[data-test=tab-words]'), 'Mots (2)');
  let words = (await storedLists(page))[0].words.map(({ a, b }) => [a, b]);
  assert.deepEqual(words, [['la table', 'der Tisch'], ['chat', ''], ['maison', 'das Haus']]);
  await page.fill('[data-test=row]:nth-child(2) [data-test=row-b]', 'die Katze');


  // The CSV export downloads the complete rows in a plain browser.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-test=export]')]);
  assert.equal(download.suggestedFilename(), 'Vocabulaire-du-voyage-mots.csv');
  assert.equal(readFileSync(await download.path(), 'utf8'), 'la table;der Tisch\nchat;die Katze\nmaison;das Haus');
  await page.waitForSelector('[data-test=export]:has-text("Enregistré ✓")');
  // The learner is told where the file went.
  assert.equal((await page.textContent('[data-test=export-note]')).replace(/\u00a0/g, ' '),
    'Fichier « Vocabulaire-du-voyage-mots.csv » enregistré dans le dossier des téléchargements du navigateur.');

  // The sentences tab starts afresh.
  await page.fill('[data-test=new-a]', 'brouillon');
  await page.click('[data-test=tab-sentences]');
  assert.equal(await page.inputValue('[data-test=new-a]'), '');
  assert.equal(await page.textContent('[data-test=import-note]'), '');
  assert.equal(await page.textContent('[data-test=row-count]'), '0 / 300');
  await page.waitForSelector('[data-test=no-rows]');

  // A CSV file with a byte-order mark and CRLF line ends, into the sentences (the panel stays open).
  await page.setInputFiles('[data-test=import-file-input]', {
    name: 'phrases.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from('\uFEFFBonjour;Guten Tag\r\n"Oui; merci";"Ja; danke"\r\nseul\r\n'),
  });
  await page.waitForSelector('[data-test=import-note]:has-text("ajoutées")');
  assert.equal(await page.textContent('[data-test=import-note]'), '2 phrases ajoutées · 1 ligne ignorée');
  assert.deepEqual(await values(page, '[data-test=row-b]'), ['Guten Tag', 'Ja; danke']);
  await page.setInputFiles('[data-test=import-file-input]', { name: 'big.csv', mimeType: 'text/csv', buffer: Buffer.alloc(1_000_001, 'a') });
  await page.waitForSelector('[data-test=import-note]:has-text("trop volumineux")');

  // Back to the lists, the card counts the complete rows and plays them in the flash cards.
  await page.click('[data-test=back]');
  await page.waitForSelector('[data-test=list-card]');
  assert.equal((await page.textContent('[data-test=list-counts]')).replace(/\s+/g, ' ').trim(), '3 mots, 2 phrases');
  await page.click('[data-test=play]');
  await page.waitForURL(/#\/jeux\/cartes$/);
  assert.deepEqual(
    await page.evaluate(() => [localStorage.getItem('kalemba.native'), localStorage.getItem('kalemba.target'), localStorage.getItem('kalemba.theme.cartes')]),
    ['fr', 'de', `mes:${id}`],
  );
  words = (await storedLists(page))[0].words;
  const seen = [];
  for (let position = 0; position < 3; position++) {
    const card = await page.waitForSelector(`.stage[data-position="${position}"]:not(.is-leaving) [data-test=card]`);
    seen.push(await card.getAttribute('data-entry-id'));
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-test=knew]');
    await page.keyboard.press('ArrowRight');
  }
  await page.waitForSelector('[data-test=summary]');
  assert.deepEqual(seen.sort(), words.map((w) => `${id}.${w.id}`).sort());
  const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('kalemba.progress')));
  assert.deepEqual(Object.keys(progress.words).sort(), seen.map((s) => `de:${s}`).sort());
  assert.deepEqual(errors, []);
  await context.close();
});

test('deleting asks for a second click; an unknown list is gone', async () => {
  const lists = [{ id: 'abc', name: 'Vide', langA: 'fr', langB: 'en', words: [{ id: 'r', a: 'x', b: '' }], sentences: [], updatedAt: 1 }];
  const { page, context, errors } = await open(`${process.env.KALEMBA_URL_LATER}#/listes`, { 'kalemba.lists': JSON.stringify(lists) });
  await page.waitForSelector('[data-test=list-card]');
  assert.equal(await page.isDisabled('[data-test=play]'), true);

  // Renaming applies when the field is left; a blank name keeps the old one.
  await page.click('[data-test=edit]');
  await page.fill('[data-test=rename]', '   ');
  await page.press('[data-test=rename]', 'Tab');
  assert.equal(await page.inputValue('[data-test=rename]'), 'Vide');
  await page.fill('[data-test=rename]', ' Plus   vide ');
  await page.press('[data-test=rename]', 'Tab');
  await page.waitForFunction(() => document.title === 'Plus vide');
  assert.equal((await storedLists(page))[0].name, 'Plus vide');
  await page.click('[data-test=back]');
  await page.click('[data-test=delete]');
  assert.equal(await page.textContent('[data-test=delete]'), 'Confirmer');
  await page.click('[data-test=delete]');
  await page.waitForSelector('[data-test=no-lists]');
  assert.deepEqual(await storedLists(page), []);

  await page.goto(`${process.env.KALEMBA_URL_LATER}#/listes/abc`);
  await page.waitForSelector('[data-test=gone]');
  assert.equal(await page.textContent('[data-test=list-title]'), '📝 Liste introuvable');
  assert.equal(await page.title(), 'Mes listes');
  assert.deepEqual(errors, []);
  await context.close();
});

test('in a copy without the lists pages, stored lists are still offered as themes', async () => {
  const lists = [
    { id: 'old', name: 'Anciens mots', langA: 'en', langB: 'fr', words: [{ id: 'a', a: 'train', b: 'le train' }, { id: 'b', a: 'seat', b: 'la place' }], sentences: [], updatedAt: 1 },
  ];
  const { page, context, errors } = await open(`${process.env.KALEMBA_URL}#/jeux/cartes`, {
    'kalemba.lists': JSON.stringify(lists),
    'kalemba.theme.cartes': 'mes:old',
  });
  const card = await page.waitForSelector('.stage[data-position="0"] [data-test=card]');
  assert.match(await card.getAttribute('data-entry-id'), /^old\.[ab]$/);
  await page.goto(`${process.env.KALEMBA_URL}#/listes`);
  await page.waitForURL((url) => url.hash === '#/');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a name typed just before the window closes is kept, and stored while it is typed', async () => {
  const lists = [{ id: 'abc', name: 'Voyage', langA: 'fr', langB: 'en', words: [], sentences: [], updatedAt: 1 }];
  const { page, context, errors } = await open(`${process.env.KALEMBA_URL_LATER}#/listes/abc`, { 'kalemba.lists': JSON.stringify(lists) });
  await page.waitForSelector('[data-test=rename]');

  // Typed without leaving the field: stored shortly after, the field keeping the focus.
  await page.fill('[data-test=rename]', 'Voyage en Italie');
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('kalemba.lists'))[0].name === 'Voyage en Italie');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.test), 'rename');

  // Typed, and the window closes at once with the focus still in the field.
  await page.fill('[data-test=rename]', 'Voyage à Rome');
  await page.close();
  // What the closed window left in its storage (a new tab would seed the storage afresh).
  const { origins } = await context.storageState();
  const left = origins.flatMap((o) => o.localStorage).find((item) => item.name === 'kalemba.lists');
  assert.equal(JSON.parse(left.value)[0].name, 'Voyage à Rome');
  assert.deepEqual(errors, []);
  await context.close();
});

test('files from other programs and from a spreadsheet on Windows import the right words, with a report', async () => {
  const lists = [{ id: 'imp', name: 'Import', langA: 'fr', langB: 'en', words: [], sentences: [], updatedAt: 1 }];
  const { page, context, errors } = await open(`${process.env.KALEMBA_URL_LATER}#/listes/imp`, { 'kalemba.lists': JSON.stringify(lists) });
  await page.waitForSelector('[data-test=add-form]');
  assert.deepEqual(await texts(page, '[data-test=sides] .side'), ['Français', 'Anglais']);
  await page.click('[data-test=import-toggle]');
  const fixture = (name) => join(import.meta.dirname, 'fixtures', 'lists', name);
  const report = () => texts(page, '[data-test=import-report] li');

  // Each file into an emptied words tab: the words it must give, the message, the report.
  const cases = [
    ['other-tab-headers.txt', [['le chat', 'the cat'], ['la maison', 'the house']], '2 mots ajoutés',
      ['Lignes retenues : 2 sur 2', "Lignes d'en-tête d'un autre programme, lues et non importées : 4"]],
    ['other-html.txt', [["l'été", 'the summer'], ['le pain', 'bread']], '2 mots ajoutés',
      ['Lignes retenues : 2 sur 2', "Lignes d'en-tête d'un autre programme, lues et non importées : 2"]],
    ['other-dashes.txt', [['le chien', 'the dog'], ['le livre', 'the book'], ['peut-être', 'maybe']], '3 mots ajoutés · 1 ligne ignorée',
      ['Lignes retenues : 3 sur 4', 'Ligne 4 ignorée : elle ne contient pas deux textes séparés par un séparateur reconnu (« un mot seul »)']],
    ['other-semicolons.txt', [['la pomme', 'the apple'], ['la poire', 'the pear'], ['le citron', 'the lemon']], '3 mots ajoutés', []],
    ['spreadsheet-1252.csv', [["l'été", 'summer'], ['la fenêtre', 'the window'], ['le cœur', 'the heart']], '3 mots ajoutés',
      ["Ce fichier n'était pas en UTF-8 : il a été lu comme un texte Windows-1252, le codage des tableurs sous Windows. Vérifiez les accents."]],
  ];
  for (const [name, words, message, lines] of cases) {
    if ((await page.$$('[data-test=row]')).length > 0) {
      await page.click('[data-test=clear]');
      await page.click('[data-test=clear]');
      await page.waitForSelector('[data-test=no-rows]');
    }
    await page.setInputFiles('[data-test=import-file-input]', fixture(name));
    await page.waitForFunction((m) => document.querySelector('[data-test=import-note]')?.textContent === m, message);
    const stored = (await storedLists(page))[0].words.map(({ a, b }) => [a, b]);
    assert.deepEqual(stored, words, name);
    assert.deepEqual((await report()).map((l) => l.replace(/\u00a0/g, ' ')), lines, name);
  }

  // A pasted line that cannot be read is named with its number and the reason.
  await page.fill('[data-test=import-text]', 'le vent;the wind\nla pluie;\n');
  await page.click('[data-test=import-add]');
  assert.equal(await page.textContent('[data-test=import-note]'), '1 mot ajouté · 1 ligne ignorée');
  assert.deepEqual((await report()).map((l) => l.replace(/\u00a0/g, ' ')), ['Lignes retenues : 1 sur 2', "Ligne 2 ignorée : l'un des deux textes est vide (« la pluie; »)"]);
  assert.deepEqual(errors, []);
  await context.close();
});
