// The speaking exercise in the real application, on a virtual microphone: a PulseAudio null
// sink whose monitor is the default source, fed with a word spoken by espeak-ng. The speech
// model is the generated test model, which always hears " Bonjour.", installed in the data
// folder as a download would leave it. It needs a test build whose embedded front end offers
// the exercise (KALEMBA_BINARY_LATER, front end built for version 1.11.0).
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { startDriver } from '../support/display.mjs';
import { WebDriver } from '../support/webdriver.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const binary = process.env.KALEMBA_BINARY_LATER ?? join(repo, 'build', 'kalemba-test-1.11.0');
const missing = existsSync(binary) ? false : `no test build with the 1.11.0 front end at ${binary}`;
const SINK = 'kalemba_virtual_mic';
const MODEL_KEY = 'whisper/ggml-small.bin';

let driver;
let home;
let wav;
let startedPulse = false;
let sinkModule = null;
let sourceModule = null;
let suspendUnloaded = false;

// The sound server's tools answer in the C locale, whose words the test reads (the application
// itself runs in French).
const run = (cmd, args, options = {}) => {
  const r = spawnSync(cmd, args, { encoding: 'utf8', ...options, env: { ...process.env, LC_ALL: 'C', ...options.env } });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr || r.stdout}`);
  return r.stdout;
};

async function until(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** A PulseAudio daemon whose default source hears a null sink; its address. */
function virtualMicrophone() {
  if (spawnSync('pulseaudio', ['--check']).status !== 0) {
    run('pulseaudio', ['--start', '--exit-idle-time=-1']);
    startedPulse = true;
  }
  const modules = run('pactl', ['list', 'short', 'modules']);
  // Between utterances the microphone must keep delivering silence, not fall asleep.
  if (/\tmodule-suspend-on-idle\b/.test(modules)) {
    run('pactl', ['unload-module', 'module-suspend-on-idle']);
    suspendUnloaded = true;
  }
  sinkModule = run('pactl', ['load-module', 'module-null-sink', `sink_name=${SINK}`]).trim();
  // A monitor is not a microphone: the host asks the sound server for a real capture source.
  // A source remapped from the sink's monitor is one, and it hears what is played into the sink.
  sourceModule = run('pactl', ['load-module', 'module-remap-source', `master=${SINK}.monitor`, `source_name=${SINK}_source`]).trim();
  run('pactl', ['set-default-source', `${SINK}_source`]);
  const server = /^Server String: (.+)$/m.exec(run('pactl', ['info']))[1];
  return server.startsWith('/') ? `unix:${server}` : server;
}

/** Installs `file` as the speech model, recorded the way a finished download records it. */
function installModel(resources, file) {
  const path = join(resources, ...MODEL_KEY.split('/'));
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, readFileSync(file));
  const sha256 = createHash('sha256').update(readFileSync(path)).digest('hex');
  writeFileSync(join(resources, 'installed.json'), JSON.stringify({ [MODEL_KEY]: { version: 1, sha256 } }, null, 2));
}

before(async () => {
  if (missing) return;
  home = mkdtempSync(join(process.env.KALEMBA_HOME ?? tmpdir(), 'production-'));
  const model = join(home, 'test-model.bin');
  run('python3', [join(repo, 'tools', 'make-test-model.py'), model, '--say', ' Bonjour.']);
  installModel(join(home, 'data', 'be.meltrova.kalemba', 'resources'), model);
  wav = join(home, 'bonjour.wav');
  run('espeak-ng', ['-v', 'fr', '-s', '120', '-w', wav, 'Bonjour']);
  const pulse = virtualMicrophone();
  driver = await startDriver({ ...process.env, XDG_DATA_HOME: join(home, 'data'), PULSE_SERVER: pulse });
});

after(() => {
  driver?.stop();
  if (sourceModule) spawnSync('pactl', ['unload-module', sourceModule]);
  if (sinkModule) spawnSync('pactl', ['unload-module', sinkModule]);
  if (suspendUnloaded) spawnSync('pactl', ['load-module', 'module-suspend-on-idle']);
  if (startedPulse) spawnSync('pulseaudio', ['--kill']);
  if (home) rmSync(home, { recursive: true, force: true });
});

// What the page asks of the host: the recording commands it sends through the bridge.
const OBSERVE = `
  window.__sent = [];
  const fetchHost = window.fetch;
  window.fetch = function (url, init) {
    if (String(url).startsWith('ipc:')) window.__sent.push(String(url).replace('ipc://localhost/', ''));
    return fetchHost.call(this, url, init);
  };
  return null;`;

const phase = (app) => app.execute("return document.querySelector('[data-test=mic]')?.dataset.phase ?? null");
const textOf = (app, test) => app.execute(`return document.querySelector('[data-test=${test}]')?.textContent.trim() ?? null`);
/** Waits for the microphone button's phase; a timeout names the message shown, if any. */
async function waitPhase(app, wanted) {
  try {
    await app.waitFor(`return document.querySelector('[data-test=mic]')?.dataset.phase === '${wanted}'`, { timeoutMs: 15000 });
  } catch (error) {
    throw new Error(`phase ${wanted} not reached (now ${await phase(app)}, message: ${await textOf(app, 'error')})`, { cause: error });
  }
}
const clickMic = (app) => app.execute("document.querySelector('[data-test=mic]').click(); return null;");

test('a word said into the microphone is transcribed and judged; a press too short is "no speech"; leaving cancels', { skip: missing }, async () => {
  const app = await WebDriver.start(driver.url, binary);
  try {
    await app.waitFor("return document.querySelector('.sidebar') !== null");
    // English speaker learning French, French texts; the page reads them at its start.
    await app.execute(`localStorage.setItem('kalemba.native', 'en'); localStorage.setItem('kalemba.target', 'fr');
      localStorage.setItem('kalemba.uilang', 'fr'); location.reload(); return null;`);
    await app.waitFor("return document.querySelector('.sidebar') !== null && !document.querySelector('[data-test=splash]')", { timeoutMs: 15000 });
    await app.execute(OBSERVE);
    // A random source that leaves the theme in its order: the first word of the basics comes first.
    await app.execute("Math.random = () => 0.999999; location.hash = '#/jeux/production'; return null;");
    await app.waitFor("return document.querySelector('[data-test=item]') !== null", { timeoutMs: 15000 });
    assert.equal(await app.title(), 'Production orale');
    assert.equal(await textOf(app, 'target'), 'bonjour');

    // Speak: the word goes into the virtual microphone while it records.
    await clickMic(app);
    await waitPhase(app, 'recording');
    run('paplay', [`--device=${SINK}`, wav]);
    await clickMic(app);
    await app.waitFor("return document.querySelector('[data-test=feedback]') !== null", { timeoutMs: 60000 });
    assert.equal(await app.execute("return document.querySelector('[data-test=feedback]').dataset.verdict"), 'exact');
    assert.equal(await textOf(app, 'verdict'), 'Parfait !');
    assert.equal(await textOf(app, 'heard'), 'Kalemba a entendu : « Bonjour. »');
    const record = await app.execute("return JSON.parse(localStorage.getItem('kalemba.progress')).words['fr:bases.hello'] ?? null");
    assert.equal(record?.correct, 1);

    // Start and stop at once: far less than a quarter of a second of sound.
    await app.execute("document.querySelector('[data-test=next]').click(); return null;");
    await app.waitFor("return document.querySelector('[data-test=item]')?.dataset.position === '1'");
    await clickMic(app);
    await waitPhase(app, 'recording');
    await clickMic(app);
    await app.waitFor("return document.querySelector('[data-test=error]') !== null", { timeoutMs: 20000 });
    assert.equal(await textOf(app, 'error'), '⚠️Un problème est survenu : aucune parole détectée : parlez un peu plus fort, ou plus longtemps');
    assert.equal(await phase(app), 'idle');
    assert.equal(await app.execute("return document.querySelector('[data-test=feedback]')"), null);

    // Leaving while recording drops the recording on the host: the next start is accepted.
    await clickMic(app);
    await waitPhase(app, 'recording');
    await app.execute("location.hash = '#/'; return null;");
    await until(() => app.execute("return window.__sent.includes('cancel_recording')"), 5000, 'the cancel');
    await app.execute("location.hash = '#/jeux/production'; return null;");
    await waitPhase(app, 'idle');
    await clickMic(app);
    await waitPhase(app, 'recording');
    assert.equal(await app.execute("return document.querySelector('[data-test=error]')"), null);
    await clickMic(app);
    await app.waitFor("return document.querySelector('[data-test=feedback], [data-test=error]') !== null", { timeoutMs: 60000 });
    assert.deepEqual(await app.execute('return window.__sent.filter((n) => n.includes("recording"))'), [
      'start_recording', 'stop_recording_and_transcribe', 'start_recording', 'stop_recording_and_transcribe',
      'start_recording', 'cancel_recording', 'start_recording', 'stop_recording_and_transcribe',
    ]);
  } finally {
    await app.quit();
  }
});
