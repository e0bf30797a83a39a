#!/usr/bin/env node
// Benchmark (prints figures, never fails a test run): the executable's size, and cold start
// to first paint of kalemba beside WebKitGTK's own MiniBrowser opening the same static page
// (the built front end from disk), alternating runs in one virtual display.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startXvfb } from '../../tests/support/display.mjs';
import { serveStatic } from '../../tests/support/static-server.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const runs = Number(process.env.RUNS ?? 7);
const background = process.env.PAGE_COLOUR ?? '020817'; // the page's background colour (the splash's corners)
const probe = join(tmpdir(), 'kalemba-first-paint');
execFileSync('cc', ['-O2', '-o', probe, join(repo, 'tools/bench/first-paint.c'), '-lX11']);

const exe = join(repo, 'build', 'kalemba');
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// Module scripts do not run from file:// in WebKit, so the reference loads the page over loopback.
const server = await serveStatic(join(repo, 'front', 'dist'));
const page = `${server.url}/index.html`;
const xvfb = await startXvfb();
const home = mkdtempSync(join(tmpdir(), 'kalemba-bench-'));
const env = { ...process.env, DISPLAY: xvfb.display, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') };

async function once(cmd) {
  const r = await spawnAsync(probe, ['170', '110', background, '20000', ...cmd], { env, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${cmd[0]}: ${r.stderr}`);
  return Number(r.stdout.trim());
}
// The static server lives in this process, so the probe must not block its event loop.
function spawnAsync(cmd, args, options) {
  return new Promise((ok) => {
    const child = spawn(cmd, args, options);
    let stdout = '', stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (status) => ok({ status, stdout, stderr }));
  });
}
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

const ours = [];
const reference = [];
await once([exe]); // warm the disk cache for both, so that the runs compare start-up, not I/O
await once([miniBrowser, page]);
for (let i = 0; i < runs; i++) {
  ours.push(await once([exe]));
  reference.push(await once([miniBrowser, page]));
}
xvfb.stop();
await server.close();

const size = statSync(exe).size;
console.log(`executable size: ${(size / 1024).toFixed(0)} KiB (${size} bytes, front end included)`);
console.log(`first paint, median of ${runs}: kalemba ${median(ours).toFixed(0)} ms, MiniBrowser ${median(reference).toFixed(0)} ms`);
console.log(`ratio kalemba / MiniBrowser: ${(median(ours) / median(reference)).toFixed(2)}`);
console.log(`all runs (ms): kalemba ${ours.join(' ')} | MiniBrowser ${reference.join(' ')}`);
try { rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }); } catch { /* the browser's cache may still be closing */ }
