#!/usr/bin/env node
// Real-application tests: the test build of kalemba (loopback server, automation allowed)
// in a virtual display, driven through WebKitWebDriver; runs tests/app/*.test.mjs.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDriver, startXvfb } from '../support/display.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
// KALEMBA_BUILD_DIR picks another build tree (a developer's own), default build/.
const buildDir = process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build');
const binary = join(buildDir, 'kalemba-test');
if (!existsSync(binary)) {
  console.error(`${binary} is missing: run the setup first`);
  process.exit(1);
}

const home = mkdtempSync(join(tmpdir(), 'kalemba-app-'));
const xvfb = await startXvfb();
const env = { ...process.env, DISPLAY: xvfb.display, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
  XDG_CONFIG_HOME: join(home, 'config'), LANG: 'fr_FR.UTF-8' };
delete env.WAYLAND_DISPLAY;
const driver = await startDriver(env);
const only = process.env.ONLY; const files = readdirSync(here).filter((f) => f.endsWith('.test.mjs') && (!only || f.startsWith(only))).map((f) => join(here, f));
const child = spawn(process.execPath, ['--test', '--test-concurrency=1', ...files], {
  stdio: 'inherit',
  env: { ...env, KALEMBA_BINARY: binary, KALEMBA_BINARY_LATER: process.env.KALEMBA_BINARY_LATER ?? join(buildDir, 'kalemba-test-1.11.0'), KALEMBA_DRIVER: driver.url, KALEMBA_HOME: home },
});
child.on('exit', (code) => {
  driver.stop();
  xvfb.stop();
  // A web process of the last test may still be writing its shader cache for a moment.
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (e) {
    console.error(`could not remove ${home}: ${e.message}`);
  }
  process.exit(code ?? 1);
});
