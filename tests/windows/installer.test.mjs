// The Windows installer under Wine: a silent install puts the files, the Start-menu shortcut and
// the uninstall entry in place; an upgrade goes into the installed version's folder; an upgrade
// over a running Kalemba waits for it, and fails with exit code 2 leaving everything as it was when
// the program does not end; /launch starts the installed program; the uninstaller removes all of
// it except the learner's data.
//
// Env: KALEMBA_WINDOWS_BUILD (the Windows build folder, which holds this test's Wine prefix),
// USER (the Windows user), KALEMBA_INSTALLER_EXES (a folder with kalemba-1.0.0.exe and
// kalemba-1.0.1.exe to package; without it, stand-ins built from stand-in.c are packaged). The
// tests that need a program that says when it runs always use the stand-ins.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startXvfb } from '../support/display.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = resolve(process.env.KALEMBA_WINDOWS_BUILD ?? join(root, 'build-windows'));
const prefix = join(build, 'installer-prefix');
const user = process.env.USER || 'Zoë李';
const KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\be.meltrova.kalemba';
const work = mkdtempSync(join(tmpdir(), 'kalemba-installer-'));
const log = join(work, 'runs.log');

const home = join(prefix, 'drive_c', 'users', user);
const installDir = join(home, 'AppData', 'Local', 'Programs', 'Kalemba');
const winInstallDir = `C:\\users\\${user}\\AppData\\Local\\Programs\\Kalemba`;
const shortcut = join(home, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Kalemba.lnk');
const dataDir = join(home, 'AppData', 'Roaming', 'be.meltrova.kalemba');
const otherDir = join(prefix, 'drive_c', 'Apps', 'Kalemba');
const winOtherDir = 'C:\\Apps\\Kalemba';

const windowsPath = (unix) => `Z:${unix.replaceAll('/', '\\')}`;
const bytes = (path) => readFileSync(path);
let display;
let env;
const packaged = {}; // version -> { exe, setup }: the programs to ship (given or stand-ins)
const standIn = {}; // version -> { exe, setup }: stand-ins that write to the log when they run
let pageReader; // tests/windows/page-reader.c, built for the interactive install

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', env, timeout: 90_000, ...options });
  return { status: r.status, stdout: r.stdout ?? '', out: `${r.stdout ?? ''}${r.stderr ?? ''}` };
}
function must(cmd, args, options) {
  const r = run(cmd, args, options);
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}:\n${r.out}`);
  return r.stdout;
}
const install = (setup, ...args) => run('wine', [setup, ...args]);

// The uninstall entry's values as the registry holds them (null when there is none). `reg export`
// writes UTF-16, so the user's name in the paths comes back whole.
function entry() {
  const file = join(work, 'entry.reg');
  rmSync(file, { force: true });
  if (run('wine', ['reg', 'export', KEY, windowsPath(file), '/y']).status !== 0) return null;
  const values = {};
  for (const line of readFileSync(file).toString('utf16le').split(/\r?\n/)) {
    const m = /^"([^"]+)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$/.exec(line);
    if (m) values[m[1]] = m[3] !== undefined ? parseInt(m[3], 16) : m[2].replace(/\\(.)/g, '$1');
  }
  return values;
}

const runs = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
async function until(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Starts the installed stand-in in the background for `seconds`, once it has said that it runs.
async function startInstalled(seconds) {
  const before = runs().length;
  const proc = spawn('wine', [join(installDir, 'kalemba.exe')], { env: { ...env, KALEMBA_STAND_IN_SECONDS: String(seconds) }, stdio: 'ignore' });
  await until(() => runs().length > before, 20_000, 'the installed program to start');
  return proc;
}

// Nothing of a previous test: no program folder, shortcut, entry or learner data.
function reset() {
  for (const path of [installDir, otherDir, dataDir, shortcut, log]) rmSync(path, { recursive: true, force: true });
  for (let i = 0; i < 3 && entry() !== null; i++) run('wine', ['reg', 'delete', KEY, '/f']);
  assert.equal(entry(), null, 'the uninstall entry of an earlier test is gone');
}

function leftovers(dir) {
  return readdirSync(dir).filter((name) => /\.(new|old)$/.test(name));
}

before(async () => {
  display = await startXvfb();
  env = {
    ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=', WINEARCH: 'win64',
    USER: user, DISPLAY: display.display, KALEMBA_STAND_IN_LOG: windowsPath(log),
  };
  delete env.KALEMBA_STAND_IN_SECONDS;
  if (!existsSync(home)) {
    rmSync(prefix, { recursive: true, force: true });
    run('wineboot', ['--init']);
  }
  // One server for the whole file, and the prefix's own background programs started once: both
  // outlive the command that starts them, so they get no pipes that a later call would wait on.
  run('wineserver', ['-k']);
  must('wineserver', ['-p'], { stdio: 'ignore' });
  must('wine', ['reg', 'query', 'HKCU\\Software'], { stdio: 'ignore' });

  pageReader = join(work, 'page-reader.exe');
  must('x86_64-w64-mingw32-gcc-posix', ['-O2', '-s', '-o', pageReader, join(root, 'tests/windows/page-reader.c'), '-lshell32']);

  const given = process.env.KALEMBA_INSTALLER_EXES;
  for (const version of ['1.0.0', '1.0.1']) {
    const dir = join(work, `stand-in-${version}`);
    mkdirSync(dir);
    const exe = join(dir, 'kalemba.exe');
    must('x86_64-w64-mingw32-gcc-posix', ['-O2', '-s', '-municode', '-mwindows', `-DSTAND_IN_VERSION="${version}"`,
      '-o', exe, join(root, 'tests/windows/stand-in.c')]);
    const setup = must('sh', [join(root, 'tools/windows/installer.sh'), '--exe', exe, '--version', version, '--out', dir]).trim();
    standIn[version] = { exe, setup };
    if (!given) {
      packaged[version] = standIn[version];
    } else {
      const out = join(work, `given-${version}`);
      const givenExe = join(given, `kalemba-${version}.exe`);
      const givenSetup = must('sh', [join(root, 'tools/windows/installer.sh'), '--exe', givenExe, '--version', version, '--out', out]).trim();
      packaged[version] = { exe: givenExe, setup: givenSetup };
    }
  }
});

after(() => {
  run('wineserver', ['-k']);
  display?.stop();
  rmSync(work, { recursive: true, force: true });
});

describe('installing', () => {
  test('a silent install puts the files, the shortcut and the uninstall entry in place', () => {
    reset();
    const { exe, setup } = packaged['1.0.0'];
    assert.equal(setup, join(dirname(setup), 'kalemba-1.0.0-windows-x86_64-setup.exe'));
    const resources = readFileSync(setup).toString('utf16le');
    assert.match(resources, /ProductVersion\0+1\.0\.0\0/);
    assert.match(resources, /ProductName\0+Kalemba\0/);

    const r = install(setup, '/S');
    assert.equal(r.status, 0, r.out);
    assert.deepEqual(bytes(join(installDir, 'kalemba.exe')), bytes(exe));
    assert.deepEqual(bytes(join(installDir, 'WebView2Loader.dll')), bytes(join(root, 'third_party/webview2/x64/WebView2Loader.dll')));
    assert.deepEqual(bytes(join(installDir, 'WebView2-LICENSE.txt')), bytes(join(root, 'third_party/webview2/LICENSE.txt')));
    assert.deepEqual(readdirSync(installDir).sort(), ['WebView2-LICENSE.txt', 'WebView2Loader.dll', 'kalemba.exe', 'uninstall.exe']);
    // The shortcut names the installed program.
    assert.ok(bytes(shortcut).includes(Buffer.from(`${winInstallDir}\\kalemba.exe`, 'utf16le')), 'the shortcut points to kalemba.exe');

    const kib = Math.ceil(readdirSync(installDir).reduce((sum, name) => sum + statSync(join(installDir, name)).size, 0) / 1024);
    const values = entry();
    assert.ok(Math.abs(values.EstimatedSize - kib) <= 4, `EstimatedSize ${values.EstimatedSize} KiB, files ${kib} KiB`);
    delete values.EstimatedSize;
    assert.deepEqual(values, {
      DisplayName: 'Kalemba',
      DisplayVersion: '1.0.0',
      Publisher: 'Meltrova',
      InstallLocation: winInstallDir,
      UninstallString: `"${winInstallDir}\\uninstall.exe"`,
      QuietUninstallString: `"${winInstallDir}\\uninstall.exe" /S`,
      DisplayIcon: `${winInstallDir}\\kalemba.exe,0`,
      NoModify: 1,
      NoRepair: 1,
    });
  });

  test('a silent upgrade replaces the program in the folder of the installed version', () => {
    reset();
    let r = install(packaged['1.0.0'].setup, '/S', `/D=${winOtherDir}`);
    assert.equal(r.status, 0, r.out);
    assert.equal(entry().InstallLocation, winOtherDir);
    r = install(packaged['1.0.1'].setup, '/S');
    assert.equal(r.status, 0, r.out);
    assert.deepEqual(bytes(join(otherDir, 'kalemba.exe')), bytes(packaged['1.0.1'].exe));
    assert.ok(!existsSync(installDir), 'nothing in the default folder');
    assert.deepEqual(leftovers(otherDir), []);
    const values = entry();
    assert.equal(values.DisplayVersion, '1.0.1');
    assert.equal(values.InstallLocation, winOtherDir);
  });
});

describe('an upgrade that cannot write a file fails with exit code 2 and leaves 1.0.0 as it was', () => {
  // A folder where the installer needs to write or rename a file: the new copy cannot be
  // written, or the old one cannot be moved aside once the others already are.
  for (const [what, blocker] of [['a new file cannot be written', 'WebView2Loader.dll.new'],
    ['the last old file cannot be moved aside', 'uninstall.exe.old']]) {
    test(what, () => {
      reset();
      let r = install(standIn['1.0.0'].setup, '/S');
      assert.equal(r.status, 0, r.out);
      const files = Object.fromEntries(readdirSync(installDir).map((name) => [name, bytes(join(installDir, name))]));
      mkdirSync(join(installDir, blocker, 'inside'), { recursive: true });
      r = install(standIn['1.0.1'].setup, '/S');
      assert.equal(r.status, 2, r.out);
      for (const [name, content] of Object.entries(files)) assert.deepEqual(bytes(join(installDir, name)), content, name);
      assert.deepEqual(leftovers(installDir), [blocker]);
      assert.equal(entry().DisplayVersion, '1.0.0');
    });
  }
});

describe('an upgrade over a running Kalemba', () => {
  // In the updater's mode: passive, and nothing waits for a click (the program started again
  // reports the failure itself).
  test('fails with exit code 2 when the program does not end within the wait, leaving 1.0.0 and starting it again', async () => {
    reset();
    let r = install(standIn['1.0.0'].setup, '/S');
    assert.equal(r.status, 0, r.out);
    const running = await startInstalled(60);
    try {
      const started = Date.now();
      r = install(standIn['1.0.1'].setup, '/passive', '/launch', '/WAIT=2');
      assert.equal(r.status, 2, r.out);
      assert.ok(Date.now() - started >= 2000, 'it waited for the program');
      assert.deepEqual(bytes(join(installDir, 'kalemba.exe')), bytes(standIn['1.0.0'].exe));
      assert.deepEqual(leftovers(installDir), []);
      assert.equal(entry().DisplayVersion, '1.0.0');
      // /launch: the program that is still there is started again.
      await until(() => runs().length === 2, 20_000, 'the program to be started again');
      assert.equal(runs()[1], `kalemba 1.0.0 ${winInstallDir}\\kalemba.exe`);
    } finally {
      running.kill('SIGKILL');
    }
  });

  test('succeeds when the program ends within the wait', async () => {
    reset();
    let r = install(standIn['1.0.0'].setup, '/S');
    assert.equal(r.status, 0, r.out);
    const running = await startInstalled(3);
    try {
      r = install(standIn['1.0.1'].setup, '/S', '/WAIT=30');
      assert.equal(r.status, 0, r.out);
      assert.deepEqual(bytes(join(installDir, 'kalemba.exe')), bytes(standIn['1.0.1'].exe));
      assert.deepEqual(leftovers(installDir), []);
      assert.equal(entry().DisplayVersion, '1.0.1');
    } finally {
      running.kill('SIGKILL');
    }
  });
});

test('/passive /launch upgrades and starts the new program', async () => {
  reset();
  let r = install(standIn['1.0.0'].setup, '/S');
  assert.equal(r.status, 0, r.out);
  assert.deepEqual(runs(), [], 'a plain install starts nothing');
  r = install(standIn['1.0.1'].setup, '/passive', '/launch');
  assert.equal(r.status, 0, r.out);
  assert.equal(entry().DisplayVersion, '1.0.1');
  await until(() => runs().length === 1, 20_000, 'the installed program to start');
  assert.deepEqual(runs(), [`kalemba 1.0.1 ${winInstallDir}\\kalemba.exe`]);
});

test('the silent uninstall removes the program, its shortcut and its entry, and keeps the learner\'s data', async () => {
  reset();
  const r = install(packaged['1.0.1'].setup, '/S');
  assert.equal(r.status, 0, r.out);
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'progress.json'), '{"words":12}');

  // As the list of installed apps does it: the entry's quiet command. The uninstaller copies
  // itself to the temporary folder and runs from there, so the command returns at once.
  const quiet = /^"([^"]+)" \/S$/.exec(entry().QuietUninstallString);
  assert.ok(quiet, 'a quoted program and /S');
  assert.equal(run('wine', [quiet[1], '/S']).status, 0);
  await until(() => entry() === null && !existsSync(installDir), 30_000, 'the uninstaller to finish');
  assert.ok(!existsSync(shortcut), 'no shortcut');
  assert.equal(readFileSync(join(dataDir, 'progress.json'), 'utf8'), '{"words":12}');
});

// Wine has no WebView2 runtime: the interactive install says so on its last page, in the system's
// language, with the runtime's download page, and installs all the same. A picture of that page
// is kept in the build's test results.
test('without a WebView2 runtime the interactive install tells the learner and offers the runtime\'s page', () => {
  reset();
  const installer = spawn('wine', [packaged['1.0.0'].setup], { env, stdio: 'ignore' });
  try {
    const r = run('wine', [pageReader, 'WebView2']);
    assert.equal(r.status, 0, r.out);
    const texts = r.stdout.split('\n');
    const notice = {
      fr: 'Il manque encore un élément : pour afficher sa fenêtre, Kalemba a besoin de Microsoft WebView2, qui n\'est pas installé sur cet ordinateur.',
      en: 'One thing is still missing: to show its window, Kalemba needs Microsoft WebView2, which is not installed on this computer.',
    };
    const lang = texts.some((t) => t.includes(notice.fr)) ? 'fr' : 'en';
    assert.ok(texts.some((t) => t.includes(notice[lang])), r.stdout);
    assert.ok(texts.includes(lang === 'fr' ? 'Télécharger Microsoft WebView2' : 'Download Microsoft WebView2'), r.stdout);
    assert.deepEqual(bytes(join(installDir, 'kalemba.exe')), bytes(packaged['1.0.0'].exe), 'the installation went on');
    assert.equal(entry().DisplayVersion, '1.0.0');
    const pictures = join(build, 'test-results');
    mkdirSync(pictures, { recursive: true });
    must('import', ['-display', display.display, '-window', 'root', join(pictures, 'installer-webview2.png')]);
  } finally {
    installer.kill('SIGKILL');
  }
});
