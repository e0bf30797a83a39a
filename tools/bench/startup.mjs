#!/usr/bin/env node
// Benchmark (prints figures, never fails a test run): the executable's size, and warm start-up
// (files already in the disk cache: one untimed run of each program first) as the user sees it:
//   window       the window's first frame on the screen
//   dark         the first frame whose corner shows the page's background colour
//   splash       the splash complete: its mascot drawn (its title font is loaded by then)
// for kalemba beside WebKitGTK's own MiniBrowser opening the same built front end (from
// loopback: module scripts do not run from file://), which shows the same splash. Both windows
// are 1280 × 820 at the same place (the display is that size; kalemba's window fills it, and
// tools/bench/window-size.c gives MiniBrowser's window that size and hides its address bar)
// and both confine their web process (sandbox). Runs alternate
// in one virtual display; each run ends only when every process it started has ended.
// Usage: node tools/bench/startup.mjs   (RUNS=7; KALEMBA_BUILD_DIR names the build folder)
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveStatic } from '../../tests/support/static-server.mjs';
import { MASCOT_POINT, PAGE_POINT, startScreen } from './screen.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const runs = Number(process.env.RUNS ?? 7);
const timeoutMs = Number(process.env.TIMEOUT_MS ?? 30000); // per start, to the complete splash
const probe = join(tmpdir(), 'kalemba-first-paint');
execFileSync('cc', ['-O2', '-o', probe, join(repo, 'tools/bench/first-paint.c'), '-lX11']);
const sizer = join(tmpdir(), 'kalemba-window-size.so');
const gtk = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0'], { encoding: 'utf8' }).trim().split(/\s+/);
execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', sizer, join(repo, 'tools/bench/window-size.c'), ...gtk]);

const exe = join(process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build'), 'kalemba');
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const server = await serveStatic(join(repo, 'front', 'dist'));
const page = `${server.url}/index.html`;
const screen = await startScreen();
const home = mkdtempSync(join(tmpdir(), 'kalemba-bench-'));
const env = { ...process.env, DISPLAY: screen.display, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
  XDG_CONFIG_HOME: join(home, 'config') };
delete env.WAYLAND_DISPLAY;

/** One start: { window, dark, splash, light } in ms (light: a light frame was seen). */
async function once(cmd, extraEnv = {}) {
  const r = await spawnAsync(probe, [String(timeoutMs), '0', '-', '100', PAGE_POINT, MASCOT_POINT, '--', ...cmd], { env: { ...env, ...extraEnv } });
  const lines = Object.fromEntries(r.stdout.trim().split('\n').map((l) => l.split(' ')));
  const result = { window: Number(lines.window), dark: Number(lines[PAGE_POINT.split(',').slice(0, 2).join(',')]),
    splash: Number(lines[MASCOT_POINT.split(',').slice(0, 2).join(',')]), light: lines.light === '1' };
  // A window that never showed the page's colour failed; a splash never seen complete (a start
  // so slow that the splash had ended before the first paint) is counted apart.
  if (result.dark < 0) throw new Error(`${cmd[0]}: ${r.stdout} ${r.stderr}`);
  return result;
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

const kalemba = [exe];
const reference = [miniBrowser, '--enable-sandbox', page];
const referenceEnv = { GTK_MODULES: sizer }; // kalemba's window size and place, no address bar
const ours = [];
const theirs = [];
try {
  await once(kalemba); // fills the disk cache for both, so that the runs compare start-up, not I/O
  await once(reference, referenceEnv);
  for (let i = 0; i < runs; i++) {
    ours.push(await once(kalemba));
    theirs.push(await once(reference, referenceEnv));
  }
} finally {
  screen.stop();
  await server.close();
  try { rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }); } catch { /* still closing */ }
}

const size = statSync(exe).size;
const med = (list, key) => {
  const seen = list.map((r) => r[key]).filter((v) => v >= 0);
  return seen.length ? median(seen) : NaN;
};
const missed = (list) => list.filter((r) => r.splash < 0).length;
const ms = (v) => `${v.toFixed(0)} ms`;
console.log(`executable size: ${(size / 1024).toFixed(0)} KiB (${size} bytes, front end included)`);
console.log(`warm start, 1280 x 820, median of ${runs} alternating runs (disk cache filled by one untimed run of each):`);
console.log(`  kalemba:     window ${ms(med(ours, 'window'))}, dark ${ms(med(ours, 'dark'))}, complete splash ${ms(med(ours, 'splash'))}` +
  `, light frames in ${ours.filter((r) => r.light).length} of ${runs} runs, splash never seen complete in ${missed(ours)}`);
console.log(`  MiniBrowser: window ${ms(med(theirs, 'window'))}, first paint ${ms(med(theirs, 'dark'))}, complete splash ${ms(med(theirs, 'splash'))}` +
  `, light frames in ${theirs.filter((r) => r.light).length} of ${runs} runs, splash never seen complete in ${missed(theirs)}`);
console.log(`ratio kalemba start to the complete splash / MiniBrowser first paint: ${(med(ours, 'splash') / med(theirs, 'dark')).toFixed(2)}`);
console.log(`ratio kalemba / MiniBrowser, start to the complete splash: ${(med(ours, 'splash') / med(theirs, 'splash')).toFixed(2)}`);
console.log(`all runs, complete splash (ms): kalemba ${ours.map((r) => r.splash).join(' ')} | MiniBrowser ${theirs.map((r) => r.splash).join(' ')}`);
console.log(`all runs, first paint (ms): kalemba ${ours.map((r) => r.dark).join(' ')} | MiniBrowser ${theirs.map((r) => r.dark).join(' ')}`);
