#!/usr/bin/env node
// Screenshots of the real application window (the test build under a virtual display,
// driven through WebKitWebDriver), in French and English, into docs/screenshots/.
// Usage: node tools/screenshots.mjs [page ...]   pages: splash home progress backup list-import (default: all), plus
// (the level-up, the missed words, the picker's progress and the accent keys, as plus-*.png)
// KALEMBA_BUILD_DIR names the build folder whose kalemba-test is shown (default build/).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { backupFile, chooseBackupScript } from '../tests/support/backup-file.mjs';
import { startDriver, startXvfb } from '../tests/support/display.mjs';
import { WebDriver } from '../tests/support/webdriver.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(repo, 'docs', 'screenshots');
const wanted = new Set(process.argv.slice(2).length ? process.argv.slice(2) : ['splash', 'home', 'progress', 'backup', 'list-import']);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A little history so that the home and progress pages show a learner at work.
const seed = `(() => {
  const day = (offset) => { const d = new Date(); d.setDate(d.getDate() - offset);
    return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); };
  const now = Date.now();
  const xpByDay = { [day(0)]: 40, [day(1)]: 70, [day(2)]: 30, [day(4)]: 90, [day(5)]: 20 };
  const words = {};
  ['bases.hello', 'bases.thank-you', 'couleurs.red', 'couleurs.blue', 'maison.house', 'famille.mother'].forEach((id, i) =>
    { words[target + ':' + id] = { box: i % 5, due: now - 1000, seen: 3 + i, correct: 2 + (i % 3) }; });
  const sessions = [['cartes', 10, 12, 110], ['liens', 6, 6, 70], ['ecoute', 8, 10, 90], ['traduction', 5, 8, 50]]
    .map(([game, score, total, xp], i) => ({ game, lang: target, score, total, xp, at: now - i * 86400000 }));
  localStorage.setItem('kalemba.native', native);
  localStorage.setItem('kalemba.target', target);
  localStorage.setItem('kalemba.progress', JSON.stringify({ xp: 250, streak: 3, bestStreak: 5, lastDay: day(0), xpByDay, words, sessions }));
})()`;

// A list and the text export of another flash-card program (header lines, HTML, a tags
// column, a line without its translation), imported through the page's file field.
const listImport = `(() => {
  localStorage.setItem('kalemba.lists', JSON.stringify([{ id: 'voyage', name: 'Voyage', langA: 'fr', langB: 'en', words: [], sentences: [], updatedAt: Date.now() }]));
})()`;
const otherProgramFile = '#separator:tab\n#html:true\n#columns:Front\tBack\tTags\n#tags column:3\nle chat\tthe cat\tanimals\n'
  + '<b>la maison</b>\tthe house\thome\nl&#39;&eacute;t&eacute;\tthe summer\tseasons\nle chien\t\tanimals\n';
const importFile = `(() => {
  const input = document.querySelector('[data-test=import-file-input]');
  const files = new DataTransfer();
  files.items.add(new File([${JSON.stringify(otherProgramFile)}], 'vocabulary.txt', { type: 'text/plain' }));
  input.files = files.files;
  input.dispatchEvent(new Event('change'));
})()`;
// Word ids of the first words of a few themes (the slug of their English text), shown as mastered.
const masteredIds = [['bases', 40], ['couleurs', 12], ['nombres', 30], ['temps', 6]].flatMap(([theme, n]) => {
  const text = readFileSync(join(repo, 'content', 'themes', `${theme}.txt`), 'utf8');
  const words = text.split('[sentences]')[0].split('\n').map((l) => l.trim()).filter((l) => l.includes('|') && !l.startsWith('#'));
  const slug = (en) => en.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
  return words.slice(0, n).map((line) => `${theme}.${slug(line.split('|')[0].trim())}`);
});
// Plays the flash cards in the page: the first card known (the level rises), then two not known.
const playCards = `const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (f) => { for (let i = 0; i < 100; i++) { const v = f(); if (v) return v; await wait(100); } throw 'timeout'; };
  const q = (s) => document.querySelector(s);
  for (let n = 0; n < (args[0] ?? 99); n++) {
    const card = await until(() => q('[data-test=summary]') || q('.stage:not(.is-leaving) [data-test=card][data-turned=false]'));
    if (card.dataset.test === 'summary') return 'summary';
    card.click();
    await until(() => q('[data-test=knew]'));
    const position = Number(q('.stage').dataset.position);
    (position === 1 || position === 4 ? q('[data-test=again]') : q('[data-test=knew]')).click();
    await wait(400);
  }
  return 'played';`;

const home = mkdtempSync(join(tmpdir(), 'kalemba-shots-'));
const xvfb = await startXvfb();
try {
  for (const [lang, locale, target] of [['fr', 'fr_FR.UTF-8', 'en'], ['en', 'en_GB.UTF-8', 'fr']]) {
    const env = { ...process.env, DISPLAY: xvfb.display, LANG: locale, LANGUAGE: lang, XDG_DATA_HOME: join(home, lang, 'data'),
      XDG_CACHE_HOME: join(home, lang, 'cache') };
    const driver = await startDriver(env);
    const save = async (app, name) => {
      const file = join(out, name.startsWith('plus-') ? `${name}-${lang}.png` : `window-${name}-${lang}.png`);
      writeFileSync(file, Buffer.from(await app.screenshot(), 'base64'));
      execFileSync('convert', [file, '+dither', '-colors', '160', `PNG8:${file}`]);
      console.log(file);
    };
    const app = await WebDriver.start(driver.url, join(process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build'), 'kalemba-test'));
    await app.execute(`const native = ${JSON.stringify(lang)}, target = ${JSON.stringify(target)}; ${seed}; return null;`);
    await app.execute('location.reload(); return null;');
    await pause(900);
    if (wanted.has('splash')) await save(app, 'splash');
    await pause(2500);
    if (wanted.has('home')) await save(app, 'home');
    if (wanted.has('progress')) {
      await app.execute("location.hash = '#/progression'; return null;");
      await pause(800);
      await save(app, 'progress');
    }
    if (wanted.has('backup')) {
      // The settings page's backup section, then the preview of a chosen file after the
      // first click of its confirmation.
      // Opened from the sidebar's link, as the learner does.
      await app.waitFor("return !!document.querySelector('a[href=\"#/reglages\"]')", { timeoutMs: 20000 });
      await app.execute("document.querySelector('a[href=\"#/reglages\"]').click(); return null;");
      await app.waitFor("return !!document.querySelector('[data-test=backup]')", { timeoutMs: 20000 });
      await pause(800);
      await app.execute("document.querySelector('[data-test=backup]').scrollIntoView({ block: 'center' }); return null;");
      await pause(400);
      await save(app, 'plus-backup-export');
      const learner = await app.execute(`return Object.fromEntries(Object.keys(localStorage)
        .filter((k) => k.startsWith('kalemba.')).map((k) => [k, localStorage.getItem(k)]));`);
      learner['kalemba.lists'] = JSON.stringify([
        { id: 'voyage', name: 'Voyage', langA: lang, langB: target, words: [], sentences: [], updatedAt: Date.now() },
        { id: 'cuisine', name: 'Cuisine', langA: lang, langB: target, words: [], sentences: [], updatedAt: Date.now() },
      ]);
      await app.execute(chooseBackupScript, backupFile(learner, { createdAt: new Date(Date.now() - 3 * 86400000).toISOString() }));
      await app.waitFor("return !!document.querySelector('[data-test=backup-restore]')");
      await app.execute(`document.querySelector('[data-test=backup-restore]').click();
        document.querySelector('[data-test=backup]').scrollIntoView({ block: 'end' }); return null;`);
      await pause(400);
      await save(app, 'plus-backup-preview');
    }
    if (wanted.has('plus')) {
      const shot = async (name) => {
        const file = join(out, `plus-${name}-${lang}.png`);
        writeFileSync(file, Buffer.from(await app.screenshot(), 'base64'));
        execFileSync('convert', [file, '+dither', '-colors', '160', `PNG8:${file}`]);
        console.log(file);
      };
      await app.execute(`const p = JSON.parse(localStorage.getItem('kalemba.progress'));
        p.xp = 295;
        for (const id of arguments[0]) p.words[arguments[1] + ':' + id] = { box: 5, due: Date.now() + 9e9, seen: 6, correct: 6 };
        localStorage.setItem('kalemba.progress', JSON.stringify(p));
        localStorage.setItem('kalemba.translate.mode', 'type');
        location.hash = '#/jeux/cartes';
        location.reload(); return null;`, masteredIds, target);
      await pause(2800);
      await app.executeAsync(playCards, 1);
      await app.waitFor("return !!document.querySelector('[data-test=levelup]')");
      await pause(700);
      await shot('levelup');
      await app.execute("document.querySelector('[data-test=levelup-close]')?.click(); return null;");
      await app.executeAsync(playCards);
      await pause(900);
      // The session's bonus may raise the level once more: that celebration is shown above.
      await app.execute("document.querySelector('[data-test=levelup-close]')?.click(); return null;");
      await pause(400);
      await app.execute("document.querySelector('[data-test=missed]').scrollIntoView({ block: 'center' }); return null;");
      await pause(300);
      await shot('missed');
      await app.execute("document.querySelector('[data-test=practise]').click(); return null;");
      await app.waitFor("return !!document.querySelector('[data-test=practice-banner]')");
      await app.execute("document.querySelector('[data-test=picker-chip]').click(); return null;");
      await pause(600);
      await shot('picker-progress');
      if (target !== 'en') {
        await app.execute("location.hash = '#/jeux/traduction'; return null;");
        await app.waitFor("return !!document.querySelector('[data-test=accent-key]')");
        await app.execute(`const f = document.querySelector('[data-test=type-field]');
          f.focus(); f.value = 'Je suis trs contente'; f.dispatchEvent(new Event('input')); f.setSelectionRange(10, 10);
          [...document.querySelectorAll('[data-test=accent-key]')].find((k) => k.textContent.trim() === 'è').click();
          return null;`);
        await pause(400);
        await shot('accents');
      }
    }
    await app.quit();
    if (wanted.has('list-import')) {
      // The lists pages come with a later version: the test build of that front end.
      const later = await WebDriver.start(driver.url, join(process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build'), 'kalemba-test-1.11.0'));
      const shown = async (selector) => {
        for (let i = 0; i < 60 && !(await later.execute(`return !!document.querySelector(${JSON.stringify(selector)});`)); i++) await pause(250);
      };
      await shown('.sidebar');
      await later.execute(`${listImport}; return null;`);
      await later.execute('location.reload(); return null;');
      await pause(500);
      await shown('.sidebar');
      // The start-up leads to the home page: the list is opened once the splash has gone.
      for (let i = 0; i < 60 && (await later.execute("return !!document.querySelector('[data-test=splash]');")); i++) await pause(250);
      await later.execute("location.hash = '#/listes/voyage'; return null;");
      await shown('[data-test=import-toggle]');
      await pause(500);
      await later.execute("document.querySelector('[data-test=import-toggle]').click(); return null;");
      await pause(300);
      await later.execute(`${importFile}; return null;`);
      await pause(800);
      await later.execute("document.querySelector('[data-test=import-note]').scrollIntoView({ block: 'center' }); return null;");
      await pause(300);
      await save(later, 'list-import');
      await later.quit();
    }
    driver.stop();
  }
} finally {
  xvfb.stop();
  rmSync(home, { recursive: true, force: true });
}
