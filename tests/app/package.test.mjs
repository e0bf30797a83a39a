// The Debian package on this machine: the shipped package passes the desktop, AppStream and
// Debian checks and installs its files; the same recipe around the test build (which allows
// WebDriver) is installed with apt, started by a learner who is not root, deals a game, offers
// a newer version through the download page instead of replacing a file it does not own, and is
// removed while the learner's data stays.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { freePort } from '../support/display.mjs';
import { WebDriver } from '../support/webdriver.mjs';
import { buildDir, node, pageUntil, publish, serveRelease, until } from './release-fixture.mjs';

const ID = 'be.meltrova.kalemba';
const LEARNER = 'kalemba-learner';
const work = mkdtempSync(join(tmpdir(), 'kalemba-package-'));
chmodSync(work, 0o755);
const digest = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
let learner;
let server;

function sh(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' }, ...options });
  return { status: r.status, out: `${r.stdout ?? ''}${r.stderr ?? ''}` };
}
function must(cmd, args, options) {
  const r = sh(cmd, args, options);
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}:\n${r.out}`);
  return r.out;
}
const installed = () => sh('dpkg-query', ['-W', '-f=${Status}', 'kalemba']).out.includes('install ok installed');
const buildPackage = (binary, out) => node('packaging/package.mjs', ['--build', buildDir, '--binary', binary, '--version', '1.0.0', '--deb', '--out', out]).trim();

before(() => {
  if (sh('id', [LEARNER]).status !== 0) must('useradd', ['--create-home', '--shell', '/bin/sh', LEARNER]);
  const uid = Number(must('id', ['-u', LEARNER]));
  const gid = Number(must('id', ['-g', LEARNER]));
  const home = must('sh', ['-c', `getent passwd ${LEARNER} | cut -d: -f6`]).trim();
  learner = { uid, gid, home, data: join(home, '.local', 'share', ID) };
  rmSync(learner.data, { recursive: true, force: true });
  if (installed()) must('apt-get', ['purge', '-y', 'kalemba']);
});
after(() => {
  server?.stop();
  if (installed()) sh('apt-get', ['purge', '-y', 'kalemba']);
  rmSync(work, { recursive: true, force: true });
});

test('the shipped package: desktop entry, AppStream metadata and lintian without error, files in place after apt-get install', (t) => {
  const deb = buildPackage(join(buildDir, 'kalemba'), join(work, 'shipped'));
  const lintian = sh('lintian', ['--tag-display-limit', '0', deb]).out.split('\n').filter((l) => /^[EWIP]: /.test(l));
  for (const line of lintian) t.diagnostic(`lintian ${line}`);
  assert.deepEqual(lintian.filter((l) => l.startsWith('E: ')), []);
  const control = must('dpkg-deb', ['-f', deb]);
  assert.match(control, /^Depends: .*libwebkit2gtk-4\.1-0 \(>= [^)]+\).*$/m);
  assert.match(control, /^Depends: .*libgtk-3-0/m);

  must('apt-get', ['install', '-y', `./${deb.split('/').pop()}`], { cwd: join(work, 'shipped') });
  assert.ok(installed());
  for (const path of ['/usr/bin/kalemba', `/usr/share/applications/${ID}.desktop`, `/usr/share/metainfo/${ID}.metainfo.xml`,
    `/usr/share/icons/hicolor/scalable/apps/${ID}.svg`, ...[16, 48, 256, 512].map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/${ID}.png`),
    '/usr/share/doc/kalemba/copyright', '/usr/share/doc/kalemba/changelog.gz']) assert.ok(existsSync(path), path);
  assert.equal(statSync('/usr/bin/kalemba').mode & 0o777, 0o755);
  assert.equal(digest('/usr/bin/kalemba'), digest(join(buildDir, 'kalemba')));
  const desktop = sh('desktop-file-validate', [`/usr/share/applications/${ID}.desktop`]);
  assert.equal(desktop.status, 0, desktop.out);
  if (desktop.out.trim()) t.diagnostic(`desktop-file-validate: ${desktop.out.trim()}`);
  const appstream = sh('appstreamcli', ['validate', '--no-net', `/usr/share/metainfo/${ID}.metainfo.xml`]);
  assert.equal(appstream.status, 0, appstream.out);
  for (const line of appstream.out.split('\n').filter((l) => /^[WI]:/.test(l))) t.diagnostic(`appstreamcli ${line}`);
  const metainfo = readFileSync(`/usr/share/metainfo/${ID}.metainfo.xml`, 'utf8');
  assert.match(metainfo, /<release version="1\.0\.0" date="\d{4}-\d{2}-\d{2}">/);
  for (const lang of ['fr', 'it', 'es', 'de']) assert.match(metainfo, new RegExp(`<p xml:lang="${lang}">`));

  must('apt-get', ['remove', '-y', 'kalemba']);
  assert.ok(!existsSync('/usr/bin/kalemba'));
});

/** A WebKitWebDriver running as the learner, in their home, on the tests' display. */
async function driverAsLearner() {
  const port = await freePort();
  const env = { PATH: process.env.PATH, DISPLAY: process.env.DISPLAY, HOME: learner.home, USER: LEARNER, LANG: 'fr_FR.UTF-8' };
  const proc = spawn('WebKitWebDriver', [`--port=${port}`], { uid: learner.uid, gid: learner.gid, env, cwd: learner.home, stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  await until(async () => {
    try { return (await fetch(`${url}/status`)).ok; } catch { return false; }
  }, 'WebKitWebDriver', 10000);
  return { url, stop: () => proc.kill() };
}

/** Makes the learner's browser a script that writes down each address it is asked to open. */
function recordOpenedAddresses() {
  const record = join(learner.home, 'opened.txt');
  const script = join(learner.home, '.local', 'bin', 'record-url');
  const files = {
    [script]: `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`,
    [join(learner.home, '.local', 'share', 'applications', 'record-url.desktop')]:
      `[Desktop Entry]\nType=Application\nName=Record URL\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
    [join(learner.home, '.config', 'mimeapps.list')]:
      '[Default Applications]\nx-scheme-handler/http=record-url.desktop\nx-scheme-handler/https=record-url.desktop\n',
  };
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, text, { mode: path === script ? 0o755 : 0o644 });
  }
  rmSync(record, { force: true });
  must('chown', ['-R', `${learner.uid}:${learner.gid}`, join(learner.home, '.local'), join(learner.home, '.config')]);
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}

test('installed with apt and run by a learner: a game deals, a newer version opens the download page, data survives removal', async () => {
  // The same recipe around the test build, and version 1.0.1 published on the loopback server.
  const deb = buildPackage(process.env.KALEMBA_BINARY, join(work, 'test-build'));
  must('apt-get', ['install', '-y', `./${deb.split('/').pop()}`], { cwd: join(work, 'test-build') });
  const shipped = digest('/usr/bin/kalemba');
  const release = join(work, 'release');
  publish({ binary: join(buildDir, 'kalemba-test-1.0.1'), version: '1.0.1', out: release, work });
  server = serveRelease(release, work);
  const opened = recordOpenedAddresses();
  const stamp = `kept-${Date.now()}`;

  const driver = await driverAsLearner();
  try {
    const app = await WebDriver.start(driver.url, '/usr/bin/kalemba');
    try {
      assert.equal(await app.title(), 'Kalemba');
      await app.execute("localStorage.setItem('kalemba.native', 'fr'); localStorage.setItem('kalemba.test', arguments[0]); window.__old = true; location.reload(); return null;", stamp);
      await pageUntil(app, "return !window.__old && document.querySelector('[data-test=greeting]') !== null", 'the home page after the reload');

      await app.execute("location.hash = '#/jeux/cartes'; return null;");
      const front = await pageUntil(app, "const c = document.querySelector('[data-test=card] [data-test=front-text]'); return c && c.textContent.trim()", 'a dealt card');
      assert.ok(front.length > 0);

      // /usr/bin belongs to the package manager: the button opens the download page.
      await pageUntil(app, "return document.querySelector('[data-test=update-banner]') !== null", 'the update banner');
      assert.equal(await app.execute("return document.querySelector('[data-test=update-install]').textContent.trim()"), 'Télécharger la mise à jour');
      await app.execute("document.querySelector('[data-test=update-install]').click(); return null;");
      await until(() => opened().length > 0, 'the download page to be opened');
      assert.deepEqual(opened(), ['http://127.0.0.1:18765/telechargement/kalemba?platform=linux']);
      assert.equal(await app.execute("return document.querySelector('[data-test=update-error]')"), null);
      assert.equal(await app.execute("return document.querySelector('[data-test=update-started]')"), null);
    } finally {
      await app.quit();
    }
  } finally {
    driver.stop();
  }
  assert.equal(digest('/usr/bin/kalemba'), shipped, 'nothing was replaced');
  assert.ok(!server.requests().some((p) => p.startsWith('/download/')), 'no package was downloaded');
  assert.equal(statSync(learner.data).uid, learner.uid);

  must('apt-get', ['purge', '-y', 'kalemba']);
  assert.ok(!installed());
  assert.ok(!existsSync('/usr/bin/kalemba'));
  // The learner's progress is theirs: still in their data folder, stamp included.
  const storage = join(learner.data, 'webview');
  assert.ok(existsSync(storage), storage);
  const files = readdirSync(storage, { recursive: true }).map((f) => join(storage, f)).filter((f) => statSync(f).isFile());
  const kept = files.some((f) => {
    const bytes = readFileSync(f);
    return bytes.includes(Buffer.from(stamp, 'utf16le')) || bytes.includes(Buffer.from(stamp));
  });
  assert.ok(kept, `the stamp is in one of ${files.join(', ')}`);
});
