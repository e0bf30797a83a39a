// The listening game in the real application says when the computer has nothing to play sound
// on (no playback device, no sound server), and says nothing of the kind when it has.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';

/** Whether this machine, as the program sees it, has a sound output. */
function machineHasSound() {
  if (process.env.PULSE_SERVER) return true;
  const runtime = process.env.XDG_RUNTIME_DIR;
  if (runtime && ['pulse/native', 'pipewire-0'].some((s) => existsSync(join(runtime, s)))) return true;
  try {
    return readdirSync('/dev/snd').some((name) => /^pcmC\d+D\d+p$/.test(name));
  } catch {
    return false;
  }
}

test('the listening game tells a computer without sound output that nothing can be heard', async () => {
  const app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  try {
    await app.execute(`localStorage.setItem('kalemba.native', 'fr'); localStorage.setItem('kalemba.target', 'en');
      window.__old = true; location.reload(); return null;`);
    await app.waitFor("return !window.__old && document.querySelector('[data-test=greeting]') !== null");
    await app.execute("location.hash = '#/jeux/ecoute'; return null;");
    await app.waitFor("return document.querySelector('.listening') !== null", { timeoutMs: 15000 });
    const state = await app.executeAsync("return await window.__KALEMBA__.service('sound.output_state', {});");
    const expected = machineHasSound() ? 'present' : 'none';
    assert.deepEqual(state, { ok: expected });
    if (expected === 'none') {
      await app.waitFor("return document.querySelector('[data-test=no-sound]') !== null", { timeoutMs: 5000 });
      const text = await app.execute("return document.querySelector('[data-test=no-sound]').textContent");
      assert.match(text, /Aucun son ne peut être joué sur cet ordinateur/);
    } else {
      assert.equal(await app.execute("return document.querySelector('[data-test=no-sound]') === null"), true);
    }
  } finally {
    await app.quit();
  }
});
