// Debian's Chromium driven by playwright-core (no browser download).
import { chromium } from 'playwright-core';

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

/** A fresh page with its own storage; `init` runs before the page's scripts. */
export async function openPage(browser, url, { init, locale = 'fr-FR', timezoneId = 'Europe/Brussels' } = {}) {
  const context = await browser.newContext({ locale, timezoneId, viewport: { width: 1280, height: 820 } });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(url);
  return { page, context, errors };
}
