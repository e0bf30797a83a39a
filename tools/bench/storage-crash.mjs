#!/usr/bin/env node
// How much learner data a crash loses: the test build is started through WebKitWebDriver in a
// virtual display, a change is written to local storage the way the front end writes every
// change (at once, synchronously), the application is killed with SIGKILL 0.1, 0.5, 1 and 3 s
// later, started again, and the value is read back. Prints, per delay, how many of the
// changes survived, once with the application process alone killed (its WebKit helper
// processes then end by themselves) and once with the application and every process it
// started killed at the same moment (as a crash of the session or an out-of-memory kill of the
// group would), which is what leaves the web engine no time to write anything.
//
//   node tools/bench/storage-crash.mjs [--trials N]     (KALEMBA_BUILD_DIR picks the build tree)
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, startXvfb } from '../../tests/support/display.mjs';
import { WebDriver } from '../../tests/support/webdriver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.KALEMBA_BUILD_DIR ?? join(here, '..', '..', 'build');
const binary = join(buildDir, 'kalemba-test');
const trialsAt = process.argv.indexOf('--trials');
const trials = trialsAt > 0 ? Number(process.argv[trialsAt + 1]) : 5;
const delays = [0.1, 0.5, 1, 3];
if (!existsSync(binary)) {
  console.error(`${binary} is missing`);
  process.exit(1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// The application process the driver started (its child running the test build).
async function applicationPid(driverPid) {
  for (let i = 0; i < 100; i++) {
    for (const pid of childrenOf(driverPid)) {
      try {
        if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(binary)) return pid;
      } catch {
        // gone meanwhile
      }
    }
    await sleep(50);
  }
  throw new Error('the application process was not found');
}

const home = mkdtempSync(join(tmpdir(), 'kalemba-crash-'));
const xvfb = await startXvfb();
const env = { ...process.env, DISPLAY: xvfb.display, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
  XDG_CONFIG_HOME: join(home, 'config'), LANG: 'fr_FR.UTF-8' };
delete env.WAYLAND_DISPLAY;
const port = await freePort();
const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env });
const driverUrl = `http://127.0.0.1:${port}`;
for (let i = 0; ; i++) {
  try {
    if ((await fetch(`${driverUrl}/status`)).ok) break;
  } catch {
    if (i > 100) throw new Error('WebKitWebDriver did not start');
  }
  await sleep(100);
}

async function open() {
  const app = await WebDriver.start(driverUrl, binary);
  await app.waitFor("return document.readyState === 'complete' && !!document.querySelector('#app')");
  return app;
}

function descendantsOf(pid) {
  const out = [];
  for (const child of childrenOf(pid)) out.push(child, ...descendantsOf(child));
  return out;
}

const results = [];
try {
  for (const tree of [false, true])
  for (const delay of delays) {
    let kept = 0;
    for (let t = 0; t < trials; t++) {
      const stamp = `answer-${delay}-${t}-${Date.now()}`;
      const app = await open();
      const pid = await applicationPid(driver.pid);
      await sleep(500); // the page has settled
      // The change an answer makes: the progress state, written back at once.
      await app.execute(
        `const p = JSON.parse(localStorage.getItem('kalemba.progress') || '{}');
         p.xp = (p.xp || 0) + 10; p.benchStamp = arguments[0];
         localStorage.setItem('kalemba.progress', JSON.stringify(p)); return null;`,
        stamp,
      );
      await sleep(delay * 1000);
      const victims = tree ? [pid, ...descendantsOf(pid)] : [pid];
      for (const victim of victims) {
        try {
          process.kill(victim, 'SIGKILL');
        } catch {
          // already gone
        }
      }
      await app.quit();
      await sleep(300);
      const again = await open();
      const back = await again.execute("return JSON.parse(localStorage.getItem('kalemba.progress') || '{}').benchStamp ?? null");
      await again.quit();
      if (back === stamp) kept++;
    }
    results.push({ delay, kept });
    console.log(`${tree ? 'application and its web processes' : 'application alone'} killed ${delay} s after the change: ${kept} of ${trials} changes kept`);
  }
} finally {
  driver.kill();
  xvfb.stop();
  rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
const total = results.reduce((n, r) => n + r.kept, 0);
console.log(`storage after SIGKILL (${binary}): ${total} of ${results.length * trials} changes kept`);
