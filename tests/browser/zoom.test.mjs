// Text at 200 % in the smallest window (1000 × 680): every text still fits its box (the page may
// scroll), with screenshots of home, a game and settings for docs/screenshots/.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launchChromium } from '../support/chromium.mjs';
import { open } from './a11y-support.mjs';

const shots = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs', 'screenshots');
mkdirSync(shots, { recursive: true });

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

/**
 * Text-only zoom, as the web view's text zoom does it: every element's font size is doubled
 * (from the size it had before), boxes keep their own rules. New elements get it too.
 */
function zoomText(factor) {
  const base = new WeakMap();
  const grow = (root) => {
    const els = [root, ...root.querySelectorAll('*')].filter((el) => el instanceof Element && !base.has(el));
    const sizes = els.map((el) => parseFloat(getComputedStyle(el).fontSize));
    els.forEach((el, i) => base.set(el, sizes[i]));
    els.forEach((el, i) => el.style.setProperty('font-size', `${sizes[i] * factor}px`, 'important'));
  };
  grow(document.body);
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (n instanceof Element) grow(n);
  }).observe(document.body, { childList: true, subtree: true });
}

/** Texts cut by their box: an element with text whose content overflows a box that hides it. */
function clippedTexts() {
  const found = [];
  for (const el of document.querySelectorAll('body *')) {
    const style = getComputedStyle(el);
    if (style.display === 'none' || style.visibility === 'hidden' || el.closest('[aria-hidden=true], .sr-only, svg')) continue;
    const hides = ['hidden', 'clip'];
    const text = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '') || el.querySelector(':scope > *');
    if (!text) continue;
    const cutX = hides.includes(style.overflowX) && el.scrollWidth > el.clientWidth + 2;
    const cutY = hides.includes(style.overflowY) && el.scrollHeight > el.clientHeight + 2;
    if ((cutX || cutY) && (el.innerText ?? '').trim() !== '') {
      found.push(`${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${el.innerText.trim().slice(0, 30)}"`);
    }
  }
  return found;
}

const views = [
  { path: '/', shot: 'zoom-200-home.png' },
  { path: '/jeux/ecoute', shot: 'zoom-200-game.png', ready: '[data-test=question]' },
  { path: '/reglages', shot: 'zoom-200-settings.png' },
];

test('at 200 % text in a 1000 × 680 window no text is cut off on home, a game and settings', async () => {
  for (const view of views) {
    const { page, context } = await open(browser, process.env.KALEMBA_URL, view.path, { page: {} });
    await page.setViewportSize({ width: 1000, height: 680 });
    if (view.ready) await page.waitForSelector(view.ready);
    await page.evaluate(zoomText, 2);
    await page.waitForTimeout(300);
    if (view.path === '/jeux/ecoute') {
      await page.keyboard.press('1');
      await page.waitForSelector('[data-test=next]');
    }
    assert.deepEqual(await page.evaluate(clippedTexts), [], view.path);
    await page.screenshot({ path: join(shots, view.shot) });
    await context.close();
  }
});
