// The page runs in a confined web process (bubblewrap) and everything it does still works
// there: a clip decoded and played from an object URL, local storage, the bridge.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';
import { appProcesses } from './process.mjs';

let app;
let clip;
before(async () => {
  // A real MP3 clip, as a voice pack holds them.
  const dir = mkdtempSync(join(tmpdir(), 'kalemba-clip-'));
  const made = spawnSync('sh', ['-c', `sox -n -r 22050 -c 1 "${dir}/a.wav" synth 1.2 sine 440 && lame --quiet "${dir}/a.wav" "${dir}/a.mp3"`]);
  assert.equal(made.status, 0, String(made.stderr));
  clip = readFileSync(join(dir, 'a.mp3')).toString('base64');
  rmSync(dir, { recursive: true, force: true });
  app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  await app.waitFor("return document.querySelector('.sidebar') !== null");
});
after(async () => { await app?.quit(); });

function children(pid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(name));
    } catch { /* gone */ }
  }
  return out;
}

function descendants(pid) {
  const all = [];
  for (let level = [pid]; level.length; ) {
    level = level.flatMap(children);
    all.push(...level);
  }
  return all;
}

const status = (pid, field) => new RegExp(`^${field}:\\s*(.*)$`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1];

test('the web process runs inside bubblewrap while a clip plays and the bridge answers', async () => {
  const [pid] = appProcesses(process.env.KALEMBA_BINARY);
  assert.ok(pid, 'the application process is found');
  const web = descendants(pid).filter((p) => status(p, 'Name') === 'WebKitWebProces');
  assert.ok(web.length >= 1, 'a web process runs under the application');
  const bwrap = descendants(pid).filter((p) => status(p, 'Name') === 'bwrap');
  assert.ok(bwrap.length >= 1, 'bubblewrap started it');
  for (const p of web) {
    // Its own mount and process namespaces: it sees neither the host's files nor its processes.
    assert.notEqual(readlinkSync(`/proc/${p}/ns/mnt`), readlinkSync(`/proc/${pid}/ns/mnt`));
    assert.equal(status(p, 'NSpid').split(/\s+/).length, 2, `NSpid of ${p}: ${status(p, 'NSpid')}`);
  }

  const r = await app.executeAsync(`
    const bytes = Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0));
    const audio = new Audio(URL.createObjectURL(new Blob([bytes], { type: 'audio/mpeg' })));
    await audio.play();
    await new Promise((ok, ko) => { audio.onended = ok; audio.onerror = () => ko('media error ' + audio.error?.code); setTimeout(() => ko('clip did not end'), 8000); });
    localStorage.setItem('kalemba.sandboxProbe', 'ok');
    const stored = localStorage.getItem('kalemba.sandboxProbe');
    localStorage.removeItem('kalemba.sandboxProbe');
    const installed = await window.__KALEMBA__.invoke('resources_installed', {});
    return { long: audio.duration > 1, played: audio.currentTime > 1, stored, installed: typeof installed };`, clip);
  assert.deepEqual(r, { ok: { long: true, played: true, stored: "ok", installed: "object" } });
});

test('a bridge request from a document of another origin is refused and does not run', async () => {
  // The page may hold no frame of another origin (its frame-src is 'none'), but the empty
  // document of a sandboxed frame still exists and has an opaque origin: its requests say
  // "Origin: null". From there the bridge is asked to end the program; the gate must refuse it
  // before it reaches the command.
  await app.execute(`
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    document.body.append(frame);
    return null;`);
  await app.frame(0);
  let foreign;
  try {
    foreign = await app.executeAsync(`
      const answer = await fetch('ipc://localhost/service/process.exit', { method: 'POST', body: '{}' })
        .then((r) => 'answered ' + r.status, (e) => 'refused (' + e + ')');
      return { origin: self.origin, answer };`);
  } finally {
    await app.frame(null);
  }
  assert.equal(foreign.ok?.origin, 'null', JSON.stringify(foreign));
  assert.match(foreign.ok.answer, /^refused/);
  await new Promise((r) => setTimeout(r, 500));
  const [pid] = appProcesses(process.env.KALEMBA_BINARY);
  assert.ok(pid, 'the program still runs');
  // The page itself still reaches the bridge.
  const own = await app.executeAsync(`
    document.querySelector('iframe[sandbox]')?.remove();
    return typeof (await window.__KALEMBA__.invoke('resources_installed', {}));`);
  assert.deepEqual(own, { ok: 'object' });
});
