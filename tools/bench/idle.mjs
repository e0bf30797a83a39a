#!/usr/bin/env node
// Benchmark (prints figures, never fails a test run): the processor time that the window's
// process tree (the application, its web, network and sandbox processes) uses while a page
// sits untouched. For each page: open it, let its opening animations end, then count the
// tree's user + system time over a quiet interval and print it as a share of one core.
// The display server's own time over the same interval is printed beside it (repaints cost
// it too), and so is whether the page had the focus.
// Usage: node tools/bench/idle.mjs   (IDLE_SECONDS=30 per page, SETTLE_MS=4000 before counting,
// START_MS=20000 after the splash before the first page;
// KALEMBA_BUILD_DIR names the build folder whose kalemba-test is driven, default build/;
// KALEMBA_BINARY names another test build's executable)
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../../tests/support/display.mjs';
import { WebDriver } from '../../tests/support/webdriver.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const binary = process.env.KALEMBA_BINARY ?? join(process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build'), 'kalemba-test');
const seconds = Number(process.env.IDLE_SECONDS ?? 30);
const settleMs = Number(process.env.SETTLE_MS ?? 4000);
// The start-up's own work (first paints, the catalogue, the voice packs) is left to end first.
const startMs = Number(process.env.START_MS ?? 20000);
const pages = [
  ['home', '/'],
  ['game picker (cards)', '/jeux/cartes'],
  ['progress', '/progression'],
  ['settings', '/reglages'],
];
const TICK = 100; // clock ticks per second of /proc/<pid>/stat on Linux
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

if (!existsSync(binary)) {
  console.error(`${binary} is missing: build the kalemba-test target first`);
  process.exit(1);
}

/** Every process: pid → { ppid, comm, ticks (user + system) }. */
function processes() {
  const all = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; } // ended meanwhile
    const close = stat.lastIndexOf(')');
    const comm = stat.slice(stat.indexOf('(') + 1, close);
    const fields = stat.slice(close + 2).split(' '); // fields[0] is the state, field 3 of the line
    all.set(Number(name), { ppid: Number(fields[1]), comm, ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return all;
}

/** The ticks of `root` and all its descendants, by pid. */
function treeTicks(root) {
  const all = processes();
  const children = new Map();
  for (const [pid, p] of all) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(pid);
  }
  const out = new Map();
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    const p = all.get(pid);
    if (!p) continue;
    out.set(pid, p);
    stack.push(...(children.get(pid) ?? []));
  }
  return out;
}

/** The application: the process that the driver started. */
function findApp(driverPid) {
  for (const [pid, p] of treeTicks(driverPid)) if (p.ppid === driverPid) return pid;
  return null;
}

const home = mkdtempSync(join(tmpdir(), 'kalemba-idle-'));
let display = null;
let xvfb = null;
for (let n = 90; n < 140 && !xvfb; n++) {
  if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
  const proc = spawn('Xvfb', [`:${n}`, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  for (let i = 0; i < 50 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await pause(100);
  if (existsSync(`/tmp/.X11-unix/X${n}`)) { xvfb = proc; display = `:${n}`; } else proc.kill();
}
if (!xvfb) throw new Error('no free X display');
const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
  XDG_CONFIG_HOME: join(home, 'config'), LANG: 'fr_FR.UTF-8' };
delete env.WAYLAND_DISPLAY;
const port = await freePort();
const driverProc = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env });
const driverUrl = `http://127.0.0.1:${port}`;
for (let i = 0; i < 100; i++) {
  try { if ((await fetch(`${driverUrl}/status`)).ok) break; } catch { /* not up yet */ }
  await pause(100);
}

const rows = [];
let app;
try {
  app = await WebDriver.start(driverUrl, binary);
  const appPid = findApp(driverProc.pid);
  if (!appPid) throw new Error('the application process was not found under the driver');
  await app.waitFor("return document.querySelector('.sidebar') !== null && !document.querySelector('[data-test=splash]')", { timeoutMs: 60000 });
  await pause(startMs);
  for (const [name, path] of pages) {
    await app.execute(`location.hash = '#${path}'; return null;`);
    await app.waitFor(`return location.hash === '#${path}' && !!document.querySelector('main')`);
    const focus = await app.execute('return { focused: document.hasFocus(), visible: document.visibilityState };');
    await pause(settleMs);
    // What still moves once the page has settled: running CSS animations and animated pictures.
    const moving = await app.execute(`return [
      ...document.getAnimations().filter((a) => a.playState === 'running').map((a) => {
        const target = a.effect?.target;
        const where = target ? target.tagName.toLowerCase() + (target.classList.length ? '.' + [...target.classList].join('.') : '') : '?';
        const loops = a.effect?.getTiming().iterations === Infinity ? ' (endless)' : '';
        return (a.animationName ?? a.transitionProperty ?? 'script animation') + '@' + where + loops;
      }),
      ...[...document.images].filter((i) => /\\.gif$/.test(i.src)).map((i) => i.src.split('/').pop()),
    ];`);
    const before = treeTicks(appPid);
    const xBefore = treeTicks(xvfb.pid).get(xvfb.pid)?.ticks ?? 0;
    const t0 = performance.now();
    await pause(seconds * 1000);
    const elapsed = (performance.now() - t0) / 1000;
    const after = treeTicks(appPid);
    const xAfter = treeTicks(xvfb.pid).get(xvfb.pid)?.ticks ?? 0;
    let ticks = 0;
    const perProcess = new Map();
    for (const [pid, p] of after) {
      const d = p.ticks - (before.get(pid)?.ticks ?? 0);
      ticks += d;
      perProcess.set(p.comm, (perProcess.get(p.comm) ?? 0) + d);
    }
    const share = ticks / TICK / elapsed;
    rows.push({ name, share, x: (xAfter - xBefore) / TICK / elapsed, processes: after.size, focus, perProcess, moving });
  }
} finally {
  await app?.quit();
  driverProc.kill();
  await pause(500);
  xvfb.kill();
  try { rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }); } catch { /* still closing */ }
}

const pct = (v) => `${(v * 100).toFixed(1).padStart(5)} %`;
console.log(`idle processor time of the window's process tree, ${seconds} s per page after ${settleMs} ms to settle` +
  ` (the first page ${startMs} ms after the splash)`);
console.log('(share of one core; goal: at most 2 % on every page)');
for (const r of rows) {
  const top = [...r.perProcess].filter(([, t]) => t > 0).sort((a, b) => b[1] - a[1]).slice(0, 3)
    .map(([comm, t]) => `${comm} ${(t / TICK / seconds * 100).toFixed(1)}`).join(', ');
  console.log(`${r.name.padEnd(22)} ${pct(r.share)}   display server ${pct(r.x)}   ` +
    `${r.processes} processes, focused ${r.focus.focused ? 'yes' : 'no'}, ${r.focus.visible}` + (top ? `   [${top}]` : '') +
    `   moving: ${r.moving.length ? r.moving.join(' ') : 'nothing'}`);
}
console.log(`worst page: ${pct(Math.max(...rows.map((r) => r.share)))}`);
