// @vitest-environment node
// The release tool keeps the application's key rule, publishes only with the key the executable
// trusts, signs the catalogue with a serial, and leaves no copy of the secret key behind.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
// @ts-expect-error: a plain Node module without type declarations
import { catalogueComment, catalogueSerial, embeddedPublicKeys, planRelease, validKey, writeRelease } from './release.mjs';

const repo = join(import.meta.dirname, '..', '..');
const work = mkdtempSync(join(tmpdir(), 'kalemba-release-test-'));
afterAll(() => rmSync(work, { recursive: true, force: true }));

/** A minisign key pair without password: the paths and the public key's Base64 line. */
function keyPair(name: string) {
  const secret = join(work, `${name}.key`);
  const pub = join(work, `${name}.pub`);
  const r = spawnSync('minisign', ['-G', '-W', '-p', pub, '-s', secret], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return { secret, pub, line: readFileSync(pub, 'utf8').trim().split('\n')[1] };
}

/** An executable stand-in holding a public key the way the build embeds it (the key text in Base64). */
function binaryTrusting(pubFile: string | null, name: string) {
  const path = join(work, name);
  const setting = pubFile ? Buffer.from(readFileSync(pubFile)).toString('base64') : '';
  writeFileSync(path, Buffer.concat([Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0, 1, 2]), Buffer.from(`\0${setting}\0`), Buffer.alloc(64, 9)]));
  return path;
}

function releaseArgs(binary: string, key: string, out: string) {
  const resources = join(work, 'resources');
  mkdirSync(join(resources, 'whisper'), { recursive: true });
  writeFileSync(join(resources, 'whisper', 'ggml-small.bin'), 'model');
  const notes = join(work, 'notes.md');
  writeFileSync(notes, '## Corrigé\n- Rien\n');
  return { binary, version: '1.0.0', out, resources, 'server-url': 'http://127.0.0.1:1', notes, key };
}

describe('release tool', () => {
  it('applies the same key rule as the application (the shared table)', () => {
    const table = JSON.parse(readFileSync(join(repo, 'host', 'resources', 'resource_key_cases.json'), 'utf8'));
    expect(table.cases.length).toBeGreaterThan(30);
    const disagreements = table.cases.filter((c: { key: string; valid: boolean }) => validKey(c.key) !== c.valid);
    expect(disagreements).toEqual([]);
  });

  it('refuses a resource folder holding a file the application would never install', () => {
    const resources = join(work, 'bad-resources');
    mkdirSync(join(resources, 'whisper'), { recursive: true });
    writeFileSync(join(resources, 'whisper', 'ggml-small.bin.part'), 'half');
    const args = { ...releaseArgs(binaryTrusting(null, 'any'), 'unused', join(work, 'unused')), resources, 'dry-run': true };
    expect(() => planRelease(args, {})).toThrow('"whisper/ggml-small.bin.part" is not a valid resource key');
  });

  it('finds the public key built into an executable', () => {
    const { pub, line } = keyPair('found');
    expect(embeddedPublicKeys(readFileSync(binaryTrusting(pub, 'found-bin')))).toEqual([line]);
    expect(embeddedPublicKeys(readFileSync(binaryTrusting(null, 'none-bin')))).toEqual([]);
  });

  it('refuses a secret key that does not match the executable\'s public key, before writing anything', () => {
    const trusted = keyPair('trusted');
    const other = keyPair('other');
    const out = join(work, 'out-mismatch');
    const plan = planRelease(releaseArgs(binaryTrusting(trusted.pub, 'mismatch-bin'), other.secret, out), {});
    expect(() => writeRelease(plan, () => {})).toThrow(`does not match the public key built into`);
    expect(existsSync(out)).toBe(false);
    const noKey = planRelease(releaseArgs(binaryTrusting(null, 'nokey-bin'), trusted.secret, out), {});
    expect(() => writeRelease(noKey, () => {})).toThrow('holds no public key');
    expect(existsSync(out)).toBe(false);
  });

  it('signs the catalogue as "kalemba catalogue <serial>", the UTC time of signing', () => {
    expect(catalogueSerial(new Date(Date.UTC(2026, 11, 17, 9, 5, 3)))).toBe('20261217090503');
    expect(catalogueComment('20261217090503')).toBe('kalemba catalogue 20261217090503');
    expect(() => planRelease({ ...releaseArgs(binaryTrusting(null, 'x'), 'k', join(work, 'o')), 'catalogue-serial': '-1', 'dry-run': true }, {}))
      .toThrow('--catalogue-serial');
  });

  it('publishes a Windows installer as the windows-x86_64 update, signed for its version and platform', () => {
    const { secret, pub } = keyPair('windows');
    const out = join(work, 'out-windows');
    const installer = join(work, 'setup.exe');
    writeFileSync(installer, Buffer.concat([Buffer.from('MZ'), Buffer.alloc(300, 3)]));
    const windows = { 'windows-installer': installer, 'windows-binary': binaryTrusting(pub, 'kalemba.exe'), 'windows-only': true };
    // Without a Linux executable: only the Windows parts and the catalogue.
    const args = { ...releaseArgs(join(work, 'no-linux-binary'), secret, out), ...windows };
    const written = writeRelease(planRelease(args, {}), () => {});
    expect(written.filter((p: string) => !p.startsWith('api/resources/'))).toEqual([
      'download/kalemba-1.0.0-windows-x86_64-setup.exe', 'download/kalemba-1.0.0-windows-x86_64-setup.exe.minisig',
      'api/apps/kalemba/update/windows-x86_64.json', 'api/apps/kalemba/resources', 'api/apps/kalemba/resources.minisig']);
    const setup = join(out, 'download', 'kalemba-1.0.0-windows-x86_64-setup.exe');
    expect(readFileSync(setup)).toEqual(readFileSync(installer));
    const verified = spawnSync('minisign', ['-V', '-p', pub, '-m', setup], { encoding: 'utf8' });
    expect(verified.status).toBe(0);
    expect(verified.stdout).toMatch(/^Trusted comment: kalemba 1\.0\.0 windows-x86_64$/m);
    const answer = JSON.parse(readFileSync(join(out, 'api/apps/kalemba/update/windows-x86_64.json'), 'utf8'));
    expect(Object.keys(answer.platforms)).toEqual(['windows-x86_64']);
    expect(answer.platforms['windows-x86_64'].url).toBe('http://127.0.0.1:1/download/kalemba-1.0.0-windows-x86_64-setup.exe');
    expect(Buffer.from(answer.platforms['windows-x86_64'].signature, 'base64').toString()).toBe(readFileSync(`${setup}.minisig`, 'utf8'));

    // A kalemba.exe that trusts another key is refused before anything is written, and the two
    // Windows inputs go together.
    const other = keyPair('windows-other');
    const refusedOut = join(work, 'out-windows-refused');
    const mismatch = { ...args, out: refusedOut, 'windows-binary': binaryTrusting(other.pub, 'other.exe') };
    expect(() => writeRelease(planRelease(mismatch, {}), () => {})).toThrow('does not match the public key built into');
    expect(existsSync(refusedOut)).toBe(false);
    expect(() => planRelease({ ...args, 'windows-binary': undefined }, {})).toThrow('go together');
    expect(() => planRelease({ ...releaseArgs(join(work, 'no-linux-binary'), secret, out), 'windows-only': true }, {}))
      .toThrow('--windows-only needs');
  });

  it.each(['SIGINT', 'SIGTERM'] as const)('removes its copy of the secret key when stopped by %s', async (signal) => {
    const { secret, pub } = keyPair(`stopped-${signal}`);
    const temp = mkdtempSync(join(work, 'tmp-'));
    // minisign stand-in: waits while the tool holds the key copy, then runs the real one.
    const bin = mkdtempSync(join(work, 'bin-'));
    const mark = join(temp, '..', `${signal}.waiting`);
    const realMinisign = spawnSync('sh', ['-c', 'command -v minisign'], { encoding: 'utf8' }).stdout.trim();
    writeFileSync(join(bin, 'minisign'), `#!/bin/sh\ntouch '${mark}'\nsleep 30\nexec '${realMinisign}' "$@"\n`);
    chmodSync(join(bin, 'minisign'), 0o755);
    const a = releaseArgs(binaryTrusting(pub, `stopped-${signal}-bin`), secret, join(work, `out-${signal}`));
    const args = Object.entries(a).flatMap(([k, v]) => [`--${k}`, v]);
    const child = spawn(process.execPath, [join(repo, 'tools', 'release', 'release.mjs'), ...args], {
      env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, TMPDIR: temp },
      detached: true,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const exited = new Promise<number | null>((ok) => child.on('exit', (code) => ok(code)));
    const start = Date.now();
    while (!existsSync(mark)) {
      if (Date.now() - start > 10000) throw new Error(`minisign was never run: ${stderr}`);
      await new Promise((r) => setTimeout(r, 50));
    }
    expect(readdirSync(temp).filter((f) => f.startsWith('kalemba-release-'))).toHaveLength(1);
    // Ctrl+C reaches the whole foreground group; so does a service manager's SIGTERM.
    process.kill(-child.pid!, signal);
    const code = await exited;
    expect(code).not.toBe(0);
    expect(readdirSync(temp)).toEqual([]);
  }, 40000);
});
