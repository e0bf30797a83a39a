// Local storage lives in the per-user data folder and survives a restart of the application.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';

test('local storage survives a restart', async () => {
  const stamp = `kept-${Date.now()}`;
  let app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  await app.execute("localStorage.setItem('kalemba.test', arguments[0]); return null;", stamp);
  await app.quit();

  const folder = join(process.env.KALEMBA_HOME, 'data', 'be.meltrova.kalemba', 'webview');
  assert.ok(existsSync(folder), `${folder} exists`);

  app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  try {
    assert.equal(await app.execute("return localStorage.getItem('kalemba.test')"), stamp);
  } finally {
    await app.quit();
  }
});
