// Shared by the accessibility tests: opening a page with a fixed pair and random source, axe-core
// scans against the WCAG 2.1 A and AA rules, and each game played to its summary with the
// keyboard alone, checking where the focus lands on every new question.
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';
import { openPage } from '../support/chromium.mjs';

/** Before the page's scripts: the pair, a seeded Math.random and an English and French voice that says nothing. */
export function init({ native = 'fr', target = 'en', storage = {} } = {}) {
  return {
    content: `(() => {
      const entries = ${JSON.stringify({ 'kalemba.native': native, 'kalemba.target': target, ...storage })};
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      let state = 424242;
      Math.random = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let x = state;
        x = Math.imul(x ^ (x >>> 15), x | 1);
        x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
        return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
      };
      const voices = ['fr-FR', 'en-GB', 'it-IT', 'es-ES', 'de-DE'].map((lang) => ({ name: 'Test ' + lang, lang, localService: true, default: false, voiceURI: 'test-' + lang }));
      window.SpeechSynthesisUtterance = class { constructor(text) { this.text = text; } };
      speechSynthesis.getVoices = () => voices;
      speechSynthesis.cancel = () => {};
      speechSynthesis.speak = (u) => setTimeout(() => u.onend && u.onend(), 20);
    })();`,
  };
}

/** Opens `path` of a build, past the splash. */
export async function open(browser, base, path, options = {}) {
  const opened = await openPage(browser, `${base}#${path}`, { init: init(options), ...(options.page ?? {}) });
  await opened.page.waitForSelector('[data-test=splash]', { state: 'detached' });
  return opened;
}

const WCAG = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/**
 * Runs axe on the page; returns the counts, the serious or critical violations (`severe`,
 * which the caller asserts empty) and the moderate or minor rules met, for the log.
 */
export async function scan(page, label) {
  await page.waitForTimeout(50);
  const result = await new AxeBuilder({ page }).withTags(WCAG).analyze();
  const severe = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  const detail = severe.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 4).join(' | ')}`);
  const lesser = result.violations.filter((v) => !severe.includes(v)).map((v) => `${v.id}:${v.impact}`);
  return { label, passes: result.passes.length, violations: result.violations.length, severe: detail.map((d) => `${label}: ${d}`), lesser };
}

/** The focused element's chosen attributes. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return {
      test: el?.getAttribute('data-test') ?? null,
      position: el?.getAttribute('data-position') ?? el?.closest('[data-position]')?.getAttribute('data-position') ?? null,
      side: el?.getAttribute('data-side') ?? null,
      id: el?.getAttribute('data-id') ?? null,
      tag: el?.tagName ?? null,
    };
  });

/** Presses Tab until the focused element matches `selector` (a keyboard learner walking the page). */
export async function tabTo(page, selector, most = 90) {
  for (let i = 0; i < most; i++) {
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`no focus on ${selector} after ${most} Tab presses`);
}

async function waitFocus(page, check, what) {
  try {
    await page.waitForFunction(check.fn, check.arg, { timeout: 10_000 });
  } catch {
    assert.fail(`focus is not on ${what}: ${JSON.stringify(await focused(page))}`);
  }
}
const focusOnQuestion = (page, selector, position) =>
  waitFocus(
    page,
    {
      fn: ([s, p]) => {
        const el = document.activeElement;
        return !!el && el.matches(s) && (p === null || el.closest('[data-position]')?.getAttribute('data-position') === String(p));
      },
      arg: [selector, position],
    },
    `${selector} at ${position}`,
  );

/**
 * Plays one game to its summary with the keyboard alone; `onMid` runs after the first answer.
 * Returns the number of questions whose focus was checked.
 */
export const play = {
  async cartes(page, onMid) {
    let checked = 0;
    for (let position = 0; position < 40; position++) {
      if (await page.$('[data-test=summary]')) break;
      await focusOnQuestion(page, '[data-test=card]', position);
      checked++;
      await page.keyboard.press('Space');
      await page.waitForSelector('[data-test=knew]');
      if (position === 0) await onMid?.();
      await tabTo(page, '[data-test=knew]');
      await page.keyboard.press('Enter');
      await page.waitForSelector(`[data-test=summary], .stage[data-position="${position + 1}"]:not(.is-leaving) [data-test=card]`);
    }
    return checked;
  },

  async ecoute(page, onMid) {
    let checked = 0;
    for (let position = 0; position < 20; position++) {
      await focusOnQuestion(page, '[data-test=question]', position);
      checked++;
      await page.keyboard.press('1');
      // The chosen answer is disabled: the focus stays on the question, where Enter goes on.
      await page.waitForSelector('[data-test=next]');
      await focusOnQuestion(page, '[data-test=question]', position);
      if (position === 0) await onMid?.();
      await page.keyboard.press('Enter');
      if (await page.waitForSelector('[data-test=summary], [data-test=question]').then((el) => el.getAttribute('data-test')) === 'summary') break;
    }
    return checked;
  },

  async liens(page, onMid) {
    await page.waitForSelector('[data-test=link-item]');
    const ids = await page.$$eval('[data-test=link-item][data-side=left]', (els) => els.map((e) => e.getAttribute('data-id')));
    let checked = 0;
    for (const [n, id] of ids.entries()) {
      // A new board, then each found pair: the focus is on a word still to join.
      await waitFocus(
        page,
        { fn: () => { const el = document.activeElement; return el?.getAttribute('data-side') === 'left' && !el.disabled; }, arg: null },
        'a word still to join',
      );
      checked++;
      await tabTo(page, `[data-side=left][data-id="${id}"]`);
      await page.keyboard.press('Enter');
      await tabTo(page, `[data-side=right][data-id="${id}"]`);
      await page.keyboard.press('Enter');
      if (n === 0) await onMid?.();
      if (n < ids.length - 1) await page.waitForSelector(`[data-side=left][data-id="${id}"]:disabled`);
    }
    await page.waitForSelector('[data-test=summary]');
    return checked;
  },

  async traduction(page, onMid) {
    let checked = 0;
    for (let position = 0; position < 20; position++) {
      await focusOnQuestion(page, '[data-test=question]', null);
      checked++;
      // One tile taken from the pool with Space (the answer may be wrong), then Enter checks.
      await tabTo(page, '[data-test=tile]:not(:disabled)');
      await page.keyboard.press('Space');
      await page.waitForSelector('[data-test=chosen-tile]');
      await waitFocus(page, { fn: () => document.activeElement?.matches('[data-test=tile]:not(:disabled)'), arg: null }, 'the next free tile');
      await page.keyboard.press('Enter');
      await waitFocus(page, { fn: () => document.activeElement?.getAttribute('data-test') === 'next', arg: null }, 'next');
      if (position === 0) await onMid?.();
      await page.keyboard.press('Enter');
      if (await page.waitForSelector('[data-test=summary], [data-test=chosen-tile], [data-test=question]').then((el) => el.getAttribute('data-test')) === 'summary') break;
    }
    return checked;
  },
};

Object.assign(play, {
  async memoire(page, onMid) {
    await page.waitForSelector('[data-test=card]');
    await waitFocus(page, { fn: () => document.activeElement?.getAttribute('data-test') === 'card', arg: null }, 'the first card');
    const words = [...new Set(await page.$$eval('[data-test=card]', (els) => els.map((e) => e.getAttribute('data-word'))))];
    for (const [n, word] of words.entries()) {
      for (const side of ['t', 'n']) {
        await tabTo(page, `[data-uid="${word}:${side}"]`);
        await page.keyboard.press('Enter');
      }
      await page.waitForSelector(`[data-uid="${word}:n"][data-matched=true]`);
      if (n === 0) await onMid?.();
    }
    return 1;
  },

  async dictee(page, onMid) {
    let checked = 0;
    for (let position = 0; position < 20; position++) {
      await waitFocus(page, { fn: () => document.activeElement?.getAttribute('data-test') === 'field', arg: null }, 'the field');
      checked++;
      await page.keyboard.type('x');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-test=feedback]');
      if (position === 0) await onMid?.();
      await page.keyboard.press('Enter');
      if (await page.waitForSelector('[data-test=summary], [data-test=field]:not([readonly])').then((el) => el.getAttribute('data-test')) === 'summary') break;
    }
    return checked;
  },

  async grammaire(page, onMid) {
    let checked = 0;
    for (let position = 0; position < 30; position++) {
      await focusOnQuestion(page, '[data-test=question]', position);
      checked++;
      await page.keyboard.press('1');
      await page.waitForSelector('[data-test=next]');
      await focusOnQuestion(page, '[data-test=question]', position);
      if (position === 0) await onMid?.();
      await page.keyboard.press('Enter');
      if (await page.waitForSelector('[data-test=summary], [data-test=question]').then((el) => el.getAttribute('data-test')) === 'summary') break;
    }
    return checked;
  },
});

/** Checks that the summary has the focus (its heading) once the game ends. */
export async function assertSummaryFocused(page) {
  await waitFocus(page, { fn: () => document.activeElement?.getAttribute('data-test') === 'summary-heading', arg: null }, 'the summary');
}
