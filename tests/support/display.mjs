// A virtual X display and a WebKitWebDriver on free loopback ports, for the application tests.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';

export function freePort() {
  return new Promise((ok) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

async function waitUntil(check, ms, what) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function startXvfb() {
  for (let n = 90; n < 140; n++) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const proc = spawn('Xvfb', [`:${n}`, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    try {
      await waitUntil(() => existsSync(`/tmp/.X11-unix/X${n}`), 5000, 'Xvfb');
      return { display: `:${n}`, stop: () => proc.kill() };
    } catch {
      proc.kill();
    }
  }
  throw new Error('no free X display');
}

export async function startDriver(env) {
  const port = await freePort();
  const proc = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env });
  const url = `http://127.0.0.1:${port}`;
  await waitUntil(async () => {
    try { return (await fetch(`${url}/status`)).ok; } catch { return false; }
  }, 10000, 'WebKitWebDriver');
  return { url, stop: () => proc.kill() };
}
