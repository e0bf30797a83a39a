// The whole publishing path on loopback: the release tool writes version 1.0.1 of the test build
// (dry run first, then twice), the development server serves that folder, and version 1.0.0 run
// from its portable archive finds the update, installs it over itself, restarts, and runs 1.0.1.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';
import { buildDir, node, pageUntil, publish, serveRelease, testPub, until } from './release-fixture.mjs';

const NEXT = '1.0.1';
const nextBinary = join(buildDir, `kalemba-test-${NEXT}`);
const work = mkdtempSync(join(tmpdir(), 'kalemba-release-'));
chmodSync(work, 0o755);
const release = join(work, 'release');
const digest = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
let server;
let restartedPid;

before(() => {
  if (!existsSync(nextBinary)) throw new Error(`${nextBinary} is missing: build the front end for ${NEXT} and the host (tools/setup.sh)`);
});
after(() => {
  if (restartedPid) try { process.kill(restartedPid, 'SIGTERM'); } catch { /* already gone */ }
  server?.stop();
  rmSync(work, { recursive: true, force: true });
});

/** Processes running the file at `path` (not a replaced, deleted one). */
function processesOf(path) {
  return readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number).filter((pid) => {
    try { return readlinkSync(`/proc/${pid}/exe`) === path; } catch { return false; }
  });
}

test('the release tool: a dry run writes nothing, a release is signed for its version and platform, a second run changes nothing', () => {
  const dry = publish({ binary: nextBinary, version: NEXT, out: release, work, dryRun: true });
  assert.match(dry, /dry run/);
  assert.match(dry, /download\/kalemba-1\.0\.1-linux-x86_64\.minisig/);
  assert.equal(existsSync(release), false);

  const printed = publish({ binary: nextBinary, version: NEXT, out: release, work });
  const expected = ['download/kalemba_1.0.1_amd64.deb', 'download/kalemba-1.0.1-linux-x86_64.tar.gz', 'download/kalemba-1.0.1-linux-x86_64',
    'download/kalemba-1.0.1-linux-x86_64.minisig', 'api/apps/kalemba/update/linux-x86_64.json', 'api/apps/kalemba/resources',
    'api/apps/kalemba/resources.minisig', 'api/resources/whisper/ggml-small.bin'];
  for (const path of expected) {
    assert.ok(existsSync(join(release, path)), path);
    assert.match(printed, new RegExp(`^${path.replace(/\./g, '\\.')} `, 'm'));
  }
  assert.ok(!printed.includes(readFileSync(join(buildDir, 'test-keys', 'test-only.key'), 'utf8').split('\n')[1]), 'the secret key is never printed');

  const pkg = join(release, 'download', `kalemba-${NEXT}-linux-x86_64`);
  assert.equal(digest(pkg), digest(nextBinary));
  const verify = (file, comment) => {
    const r = spawnSync('minisign', ['-V', '-p', testPub, '-m', file], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    assert.match(r.stdout, new RegExp(`Trusted comment: ${comment}$`, 'm'));
  };
  verify(pkg, `kalemba ${NEXT} linux-x86_64`);
  verify(join(release, 'api/apps/kalemba/resources'), 'kalemba catalogue [0-9]{14}');

  const answer = JSON.parse(readFileSync(join(release, 'api/apps/kalemba/update/linux-x86_64.json'), 'utf8'));
  assert.equal(answer.version, NEXT);
  assert.equal(answer.notes, '## Corrigé\n- Le son revient\n');
  assert.equal(answer.platforms['linux-x86_64'].url, `http://127.0.0.1:18765/download/kalemba-${NEXT}-linux-x86_64`);
  assert.equal(Buffer.from(answer.platforms['linux-x86_64'].signature, 'base64').toString(), readFileSync(`${pkg}.minisig`, 'utf8'));
  const catalogue = JSON.parse(readFileSync(join(release, 'api/apps/kalemba/resources'), 'utf8'));
  assert.deepEqual(catalogue.resources['whisper/ggml-small.bin'], {
    version: 1, size: 65536, sha256: digest(join(release, 'api/resources/whisper/ggml-small.bin')), url: '/api/resources/whisper/ggml-small.bin',
  });

  // Run again: the same package, signatures, answer and catalogue.
  const before = Object.fromEntries(expected.filter((p) => !p.endsWith('.deb') && !p.endsWith('.tar.gz')).map((p) => [p, digest(join(release, p))]));
  publish({ binary: nextBinary, version: NEXT, out: release, work });
  for (const [path, sum] of Object.entries(before)) assert.equal(digest(join(release, path)), sum, path);
  assert.deepEqual(readdirSync(join(release, 'download')).filter((f) => f.includes('.tmp')), []);
});

test('1.0.0 from its portable archive updates itself to 1.0.1, restarts, and shows 1.0.1', async () => {
  assert.ok(existsSync(join(release, 'api/apps/kalemba/resources')), 'the release was written by the previous test');
  // The learner's copy: the portable archive of the 1.0.0 test build, unpacked in a folder they own.
  const archive = node('packaging/package.mjs', ['--build', buildDir, '--binary', process.env.KALEMBA_BINARY, '--version', '1.0.0', '--tar', '--out', join(work, 'archive')]).trim();
  const portable = join(work, 'portable');
  spawnSync('mkdir', ['-p', portable]);
  assert.equal(spawnSync('tar', ['-xzf', archive, '-C', portable]).status, 0);
  const exe = join(portable, 'kalemba-1.0.0', 'kalemba');
  for (const f of ['be.meltrova.kalemba.desktop', 'icons/hicolor/256x256/apps/be.meltrova.kalemba.png', 'add-to-menu.sh']) {
    assert.ok(existsSync(join(portable, 'kalemba-1.0.0', f)), f);
  }

  server = serveRelease(release, work);
  let app = await WebDriver.start(process.env.KALEMBA_DRIVER, exe);
  try {
    await app.execute("localStorage.setItem('kalemba.native', 'fr'); window.__old = true; location.reload(); return null;");
    await pageUntil(app, "return !window.__old && document.querySelector('[data-test=update-banner]') !== null", 'the update banner after the reload', 40000)
      .catch((e) => { throw new Error(`${e.message}; the server was asked: ${server.requests().join(', ')}`); });
    assert.equal(await app.execute("return document.querySelector('[data-test=update-text]').textContent"), `✨ Nouvelle version de Kalemba disponible (v${NEXT})`);
    assert.equal(await app.execute("return document.querySelector('[data-test=update-install]').textContent.trim()"), 'Mettre à jour et redémarrer');
    await app.execute("document.querySelector('[data-test=update-install]').click(); return null;");

    // The restarted program is 1.0.1: it asks the server as 1.0.1.
    await until(async () => {
      if (server.requests().includes(`/api/apps/kalemba/update/linux/x86_64/${NEXT}`)) return true;
      const failure = await app.execute("const e = document.querySelector('[data-test=update-error]'); return e && e.textContent").catch(() => null);
      if (failure) throw new Error(`the update failed: ${failure}`);
      return false;
    }, `the restarted program to check for updates as 1.0.1 (asked: ${server.requests().join(', ')})`, 30000);
  } finally {
    await app.quit();
  }
  assert.ok(server.requests().includes(`/download/kalemba-${NEXT}-linux-x86_64`));
  assert.equal(digest(exe), digest(nextBinary), 'the executable in the folder is now 1.0.1');
  restartedPid = await until(() => processesOf(exe)[0], 'the restarted process');
  process.kill(restartedPid, 'SIGTERM');
  await until(() => processesOf(exe).length === 0, 'the restarted process to end');
  restartedPid = undefined;

  // Its window says 1.0.1, and 1.0.1 is offered no update.
  app = await WebDriver.start(process.env.KALEMBA_DRIVER, exe);
  try {
    // The router takes its first route once the page has started: ask again until it shows.
    const footer = await pageUntil(app, `if (location.hash !== '#/reglages') location.hash = '#/reglages';
      const f = document.querySelector('[data-test=footer]'); return f && f.textContent`, 'the settings footer');
    assert.match(footer, new RegExp(`Kalemba ${NEXT.replace(/\./g, '\\.')} `));
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await app.execute("return document.querySelector('[data-test=update-banner]')"), null);
  } finally {
    await app.quit();
  }
});
