// Processes and windows of the application under test, read from /proc and the X server.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';

/** The ids of the live processes running `binary` (its absolute path), in increasing order. */
export function appProcesses(binary) {
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) === binary && isRunning(Number(name))) found.push(Number(name));
    } catch { /* gone, or not ours to read */ }
  }
  return found.sort((a, b) => a - b);
}

function descendantsOf(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(entry), ...descendantsOf(Number(entry)));
    } catch { /* gone meanwhile */ }
  }
  return out;
}

/** SIGKILL to the application running `binary` and every process it started (its web processes). */
export function killAll(binary) {
  const [pid] = appProcesses(binary);
  if (!pid) throw new Error('the application does not run');
  for (const victim of [pid, ...descendantsOf(pid)]) {
    try { process.kill(victim, 'SIGKILL'); } catch { /* already gone */ }
  }
  return pid;
}

/** Whether the process exists and has not ended (a zombie has ended). */
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

/** The number of windows of the display named exactly `title` that are shown. */
export function xWindows(title) {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', env: process.env }).stdout;
  let count = 0;
  for (const line of tree.split('\n')) {
    const m = /^\s*(0x[0-9a-f]+) "(.*)":/.exec(line);
    if (!m || m[2] !== title) continue;
    const info = spawnSync('xwininfo', ['-id', m[1]], { encoding: 'utf8', env: process.env }).stdout;
    if (/Map State: IsViewable/.test(info)) count++;
  }
  return count;
}

export async function waitUntil(check, ms, what) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
