// The Windows update path end to end under Wine, on loopback: the release tool publishes 1.0.1
// with its installer, the development server serves it, 1.0.0 is installed with its own
// installer, and the update driver (the program's updater and install step, as 1.0.0) finds
// 1.0.1, downloads and verifies the installer and starts it in its passive mode; 1.0.1 is then in
// place and the next start knows the update took. A tampered installer is refused before it runs.
//
// Env: KALEMBA_WINDOWS_BUILD (default build-windows: kalemba_update_driver.exe and the test key),
// KALEMBA_INSTALLER_EXES (a folder holding kalemba-1.0.0.exe and kalemba-1.0.1.exe; default the
// build's stand-ins), WINEPREFIX (default the build's prefix), USER.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { node, serveRelease, until } from '../app/release-fixture.mjs';

// A port of its own (the driver is built for it): the Linux application tests may use the
// development server's usual port at the same time.
const PORT = 18775;
const SERVER = `http://127.0.0.1:${PORT}`;

const repo = resolve(import.meta.dirname, '..', '..');
const build = resolve(process.env.KALEMBA_WINDOWS_BUILD ?? join(repo, 'build-windows'));
const exes = resolve(process.env.KALEMBA_INSTALLER_EXES ?? join(build, 'stand-in'));
const driver = join(build, 'kalemba_update_driver.exe');
const wineEnv = { ...process.env, WINEPREFIX: process.env.WINEPREFIX ?? join(build, 'wine-prefix'), WINEDEBUG: '-all' };
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\be.meltrova.kalemba';
const work = mkdtempSync(join(tmpdir(), 'kalemba-windows-update-'));
// With the real program packaged (KALEMBA_INSTALLER_EXES), the update goes through the program's
// own data folder, and the new version's first start, which the installer makes, settles it;
// stand-ins do not settle, so the driver does what a start does.
const realProgram = process.env.KALEMBA_INSTALLER_EXES !== undefined;
let data;
const release = join(work, 'release');
const digest = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
let server;

/** Runs a program under Wine; answers its exit code and output. */
function wine(args, options = {}) {
  const r = spawnSync('wine', args, { encoding: 'utf8', env: wineEnv, timeout: options.timeout ?? 120000 });
  if (r.error) throw r.error;
  return { status: r.status, out: `${r.stdout}${r.stderr}` };
}
const windowsPath = (path) => spawnSync('winepath', ['-w', path], { encoding: 'utf8', env: wineEnv }).stdout.trim();

/** The installed version as the uninstall entry tells it, or null. */
function displayVersion() {
  const r = wine(['reg', 'query', UNINSTALL_KEY, '/v', 'DisplayVersion']);
  return /DisplayVersion\s+REG_SZ\s+(\S+)/.exec(r.out)?.[1] ?? null;
}

/** Uninstalls Kalemba from the prefix, then removes whatever an interrupted run may have left. */
function removeInstallation() {
  if (existsSync(join(installDir, 'uninstall.exe'))) {
    wine([windowsPath(join(installDir, 'uninstall.exe')), '/S']);
    spawnSync('wineserver', ['-w'], { env: wineEnv, timeout: 30000 });
  }
  rmSync(installDir, { recursive: true, force: true });
  rmSync(join(installDir, '..', '..', '..', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Kalemba.lnk'), { force: true });
  wine(['reg', 'delete', UNINSTALL_KEY, '/f']);
}

let installDir;
let installedExe;
let display;

/** An X display of its own for the installer's passive mode (it shows its progress), unless one is set. */
async function startDisplay() {
  if (process.env.DISPLAY) return null;
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const number = await new Promise((ok, fail) => {
    let out = '';
    xvfb.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) ok(out.trim());
    });
    xvfb.on('error', fail);
    xvfb.on('exit', () => fail(new Error('Xvfb ended at start')));
  });
  wineEnv.DISPLAY = `:${number}`;
  return xvfb;
}

before(async () => {
  display = await startDisplay();
  for (const file of [driver, join(exes, 'kalemba-1.0.0.exe'), join(exes, 'kalemba-1.0.1.exe'), join(build, 'test-keys', 'test-only.key')]) {
    if (!existsSync(file)) throw new Error(`${file} is missing: build the Windows test programs (sh tools/build-windows.sh kalemba_update_driver)`);
  }
  // The installers of both versions, around the two programs.
  for (const version of ['1.0.0', '1.0.1']) {
    const r = spawnSync('sh', [join(repo, 'tools/windows/installer.sh'), '--exe', join(exes, `kalemba-${version}.exe`), '--version', version,
      '--out', join(work, 'setup')], { encoding: 'utf8' });
    assert.equal(r.status, 0, `installer.sh for ${version}: ${r.stderr}`);
  }
  // The per-user install folder of this prefix, empty to begin with.
  // (%LOCALAPPDATA% of the prefix's user; cmd would print it in the console's code page.)
  installDir = join(wineEnv.WINEPREFIX, 'drive_c', 'users', wineEnv.USER, 'AppData', 'Local', 'Programs', 'Kalemba');
  assert.ok(existsSync(join(installDir, '..', '..')), `no local application data folder in the prefix: ${installDir}`);
  installedExe = join(installDir, 'kalemba.exe');
  removeInstallation();
  data = realProgram ? join(installDir, '..', '..', '..', 'Roaming', 'be.meltrova.kalemba') : join(work, 'data');
  rmSync(join(data, 'updates'), { recursive: true, force: true });
});
after(() => {
  server?.stop();
  // The prefix is left without the test's installation.
  if (installDir) removeInstallation();
  display?.kill();
  rmSync(work, { recursive: true, force: true });
});

test('1.0.0 installed with its installer updates itself to 1.0.1 through the verified installer', async () => {
  const notes = join(work, 'notes.md');
  writeFileSync(notes, '## Corrigé\n- Le son revient\n');
  mkdirSync(join(work, 'resources'));
  const printed = node('tools/release/release.mjs', ['--windows-only', '--build', build, '--version', '1.0.1', '--out', release,
    '--resources', join(work, 'resources'), '--server-url', SERVER, '--notes', notes,
    '--key', join(build, 'test-keys', 'test-only.key'),
    '--windows-installer', join(work, 'setup', 'kalemba-1.0.1-windows-x86_64-setup.exe'), '--windows-binary', join(exes, 'kalemba-1.0.1.exe')]);
  assert.match(printed, /^download\/kalemba-1\.0\.1-windows-x86_64-setup\.exe /m);
  assert.match(printed, /^api\/apps\/kalemba\/update\/windows-x86_64\.json /m);
  server = serveRelease(release, work, PORT);

  // 1.0.0, installed silently with its own installer.
  const installed = wine([join(work, 'setup', 'kalemba-1.0.0-windows-x86_64-setup.exe'), '/S']);
  assert.equal(installed.status, 0, installed.out);
  assert.equal(digest(installedExe), digest(join(exes, 'kalemba-1.0.0.exe')));
  assert.equal(displayVersion(), '1.0.0');

  // The driver, as 1.0.0: the check finds 1.0.1, the installer is downloaded, verified and started.
  const run = wine([driver, '--version', '1.0.0', '--data', windowsPath(data), '--executable', windowsPath(installedExe)]);
  assert.equal(run.status, 0, run.out);
  assert.match(run.out, /^check: \{"notes":"## Corrigé\\n- Le son revient\\n","pubDate":"[^"]+","version":"1\.0\.1"\}$/m);
  assert.match(run.out, /^install: started the installer$/m);
  assert.ok(server.requests().includes('/api/apps/kalemba/update/windows/x86_64/1.0.0'), server.requests().join(', '));
  assert.ok(server.requests().includes('/download/kalemba-1.0.1-windows-x86_64-setup.exe'));
  // The record the next start reads (the real program's start may already have read it).
  if (!realProgram) assert.equal(JSON.parse(readFileSync(join(data, 'updates', 'pending.json'), 'utf8')).version, '1.0.1');

  // The installer, in its passive mode, puts 1.0.1 in place.
  await until(() => existsSync(installedExe) && digest(installedExe) === digest(join(exes, 'kalemba-1.0.1.exe')) && displayVersion() === '1.0.1',
    '1.0.1 to be installed', 90000);

  // The next start, as 1.0.1: the update took; nothing of it is left.
  const settle = () => wine([driver, '--settle', '--version', '1.0.1', '--data', windowsPath(data)]).out;
  if (realProgram) {
    // The installer started the new program (/launch), whose start settled the record (it then
    // ends with the launch failure: no WebView2 runtime under Wine).
    await until(() => !existsSync(join(data, 'updates', 'pending.json')), 'the new version to settle the update at its start', 60000);
  } else {
    assert.match(settle(), /^settle: took$/m);
  }
  assert.equal(existsSync(join(data, 'updates', 'pending.json')), false);
  assert.equal(existsSync(join(data, 'updates', 'failed.json')), false);
  // The used installer goes at that start, or at a later one while it was still finishing.
  await until(() => settle() && readdirSync(join(data, 'updates')).length === 0, 'the used installer to be removed', 60000);
});

test('a tampered installer (one byte changed, signature kept) is refused before it runs', async () => {
  assert.ok(server, 'the release is served (previous test)');
  const published = join(release, 'download', 'kalemba-1.0.1-windows-x86_64-setup.exe');
  const bytes = readFileSync(published);
  bytes[Math.floor(bytes.length / 2)] ^= 1;
  writeFileSync(published, bytes);
  // Were an installer to run, it would write its version over this one.
  wine(['reg', 'add', UNINSTALL_KEY, '/v', 'DisplayVersion', '/d', '0.0.0-untouched', '/f']);
  const before = digest(installedExe);

  const run = wine([driver, '--version', '1.0.0', '--data', windowsPath(data), '--executable', windowsPath(installedExe)]);
  assert.equal(run.status, 1, run.out);
  assert.match(run.out, /^install: error signature: /m);
  await new Promise((r) => setTimeout(r, 3000));
  assert.equal(displayVersion(), '0.0.0-untouched', 'no installer ran');
  assert.equal(digest(installedExe), before);
  assert.deepEqual(readdirSync(join(data, 'updates')), [], 'nothing runnable, and no record of an install, is left');
});

test('a start that finds its update not taken keeps the failure for the update banner', { skip: !realProgram && 'needs the real program' }, () => {
  // As if an installer of 1.0.2 had been started and had failed: the installed 1.0.1 starts again.
  mkdirSync(join(data, 'updates'), { recursive: true });
  writeFileSync(join(data, 'updates', 'pending.json'), JSON.stringify({ version: '1.0.2', from: '1.0.1' }));
  const start = wine([windowsPath(installedExe)]);
  // It goes as far as the window, which Wine cannot show.
  assert.equal(start.status, 1, start.out);
  assert.match(start.out, /^erreur au lancement de Kalemba: webview2: /m);
  assert.equal(existsSync(join(data, 'updates', 'pending.json')), false);
  assert.deepEqual(JSON.parse(readFileSync(join(data, 'updates', 'failed.json'), 'utf8')),
    { version: '1.0.2', detail: 'update: version 1.0.2 was not installed; version 1.0.1 still runs' });
  rmSync(join(data, 'updates'), { recursive: true, force: true });
});
