// A published release on loopback, shared by the package and update tests: tools/release
// writes a release folder signed with the build tree's test key, and the development server
// serves it at the test build's server URL.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const repo = join(import.meta.dirname, '..', '..');
export const buildDir = process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build');
export const SERVER = 'http://127.0.0.1:18765'; // the test build's server URL
export const testKey = join(buildDir, 'test-keys', 'test-only.key');
export const testPub = join(buildDir, 'test-keys', 'test-only.pub');

/** Runs a Node script of the repository; answers what it printed, throws on failure. */
export function node(script, args, env = {}) {
  const r = spawnSync(process.execPath, [join(repo, script), ...args], { encoding: 'utf8', env: { ...process.env, ...env } });
  if (r.status !== 0) throw new Error(`${script} ${args.join(' ')} failed:\n${r.stdout}${r.stderr}`);
  return r.stdout;
}

/**
 * Publishes `binary` as `version` into `out` (a stand-in speech model as the only resource),
 * with the notes "## Corrigé / - Le son revient". Answers the release tool's output.
 */
export function publish({ binary, version, out, work, dryRun = false }) {
  const resources = join(work, 'resources');
  mkdirSync(join(resources, 'whisper'), { recursive: true });
  writeFileSync(join(resources, 'whisper', 'ggml-small.bin'), Buffer.alloc(64 * 1024, 7));
  const notes = join(work, `notes-${version}.md`);
  writeFileSync(notes, '## Corrigé\n- Le son revient\n');
  const args = ['--build', buildDir, '--binary', binary, '--version', version, '--out', out, '--resources', resources,
    '--server-url', SERVER, '--notes', notes, '--key', testKey];
  if (dryRun) args.push('--dry-run');
  return node('tools/release/release.mjs', args);
}

/** The development server on the test build's port, serving the release folder `dir`. */
export function serveRelease(dir, work, port) {
  const env = { KALEMBA_DEVSERVER_DIR: join(work, 'devserver') };
  node('tools/devserver/devserver.mjs', ['start', '--release', dir, ...(port ? ['--port', String(port)] : [])], env);
  return {
    /** The paths the server was asked for, in order. */
    requests: () => {
      try {
        return readFileSync(join(work, 'devserver', 'run', 'access.log'), 'utf8').split('\n').filter(Boolean)
          .map((line) => /"GET ([^ ]+) /.exec(line)?.[1] ?? line);
      } catch {
        return [];
      }
    },
    stop: () => node('tools/devserver/devserver.mjs', ['stop'], env),
  };
}

/** Waits until `check()` holds. */
export async function until(check, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Polls `script` in the page until it gives a true value, riding over a page that is reloading. */
export function pageUntil(app, script, what, timeoutMs = 20000) {
  return until(() => app.execute(script).catch(() => null), what, timeoutMs);
}
