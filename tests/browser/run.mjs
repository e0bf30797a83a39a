#!/usr/bin/env node
// Browser tests: serves the built front end and the one built for a later version
// (KALEMBA_APP_VERSION=1.11.0, made by the setup) on loopback, and runs tests/browser/*.test.mjs
// with Debian's Chromium.
import { spawnSync, spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveStatic } from '../support/static-server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const dist = join(repo, 'front', 'dist');
const distLater = join(repo, 'front', 'dist-1.11.0');

if (!existsSync(join(dist, 'index.html'))) {
  console.error('front/dist is missing: run the setup first');
  process.exit(1);
}
// The setup builds it beside the shipped one; a checkout without it builds it here.
if (!existsSync(join(distLater, 'index.html'))) {
  const built = spawnSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
    cwd: repo, stdio: 'inherit', env: { ...process.env, KALEMBA_APP_VERSION: '1.11.0', KALEMBA_OUT_DIR: 'dist-1.11.0' },
  });
  if (built.status !== 0) process.exit(1);
}

const current = await serveStatic(dist);
const later = await serveStatic(distLater);
// ONLY=<prefix> runs the files whose name starts with it.
const only = process.env.ONLY;
const files = readdirSync(here).filter((f) => f.endsWith('.test.mjs') && (!only || f.startsWith(only))).map((f) => join(here, f));
// Each file has its own browser and contexts: KALEMBA_BROWSER_JOBS of them (default 2) run at
// once, and the test runner still reports each file's results together.
const jobs = Number(process.env.KALEMBA_BROWSER_JOBS ?? 2);
const child = spawn(process.execPath, ['--test', `--test-concurrency=${jobs}`, ...files], {
  stdio: 'inherit',
  env: { ...process.env, KALEMBA_URL: current.url, KALEMBA_URL_LATER: later.url },
});
child.on('exit', async (code) => {
  await current.close();
  await later.close();
  process.exit(code ?? 1);
});
