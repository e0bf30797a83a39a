// Accessibility of the built front end: axe-core on every page and game, mid-play and at the
// summary, in both builds and two interface languages (the longest browser test, in a file of
// its own so that the other files run beside it).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium } from '../support/chromium.mjs';
import { open, play, scan } from './a11y-support.mjs';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const builds = [
  { version: '1.0.0', base: () => process.env.KALEMBA_URL },
  { version: '1.11.0', base: () => process.env.KALEMBA_URL_LATER },
];
// The interface follows the native language: French for a French speaker, English for an English one.
const pairs = [
  { ui: 'fr', native: 'fr', target: 'en' },
  { ui: 'en', native: 'en', target: 'fr' },
];
// In 1.0.0 the later pages lead home; the speaking game outside the host shows its notice.
const pages = ['/', '/reglages', '/progression', '/listes', '/niveau', '/jeux/production', '/nulle-part'];

for (const build of builds) {
  for (const pair of pairs) {
    test(`axe at ${build.version} in ${pair.ui}: no serious or critical violation on any page or game, mid-play and at the summary`, { timeout: 600_000 }, async () => {
      const report = [];
      for (const path of pages) {
        const { page, context } = await open(browser, build.base(), path, pair);
        if (path === '/nulle-part') await page.waitForSelector('text=404');
        report.push(await scan(page, `${path} (${new URL(page.url()).hash})`));
        await context.close();
      }
      const games = build.version === '1.0.0' ? ['cartes', 'liens', 'traduction', 'ecoute'] : Object.keys(play);
      for (const id of games) {
        const { page, context, errors } = await open(browser, build.base(), `/jeux/${id}`, pair);
        await play[id](page, async () => report.push(await scan(page, `${id} mid-play`)));
        await page.waitForSelector('[data-test=summary]');
        report.push(await scan(page, `${id} summary`));
        assert.deepEqual(errors, []);
        await context.close();
      }
      for (const r of report) console.log(`  axe ${build.version} ${pair.ui} ${r.label}: ${r.passes} rules passed, ${r.violations} violations ${r.lesser.join(' ')}`);
      assert.deepEqual(report.flatMap((r) => r.severe), []);
      assert.equal(report.length, pages.length + 2 * games.length);
    });
  }
}
