#!/usr/bin/env node
// The maker's release tool: from a built tree and the maker's secret key, writes everything the
// server publishes for one version, laid out as the server's URL paths:
//
//   download/kalemba_<v>_amd64.deb                 the Debian package
//   download/kalemba-<v>-linux-x86_64.tar.gz       the portable archive
//   download/kalemba-<v>-linux-x86_64(.minisig)    the update package (the executable) and its signature
//   api/apps/kalemba/update/linux-x86_64.json      the update answer for linux-x86_64
//   download/kalemba-<v>-windows-x86_64-setup.exe(.minisig)
//                                                  the Windows installer, also its update package, and its signature
//   api/apps/kalemba/update/windows-x86_64.json    the update answer for windows-x86_64
//   api/apps/kalemba/resources(.minisig)           the resource catalogue and its signature
//   api/resources/<key>                            the resource files
//
//   node tools/release/release.mjs --build build --out release --resources DIR
//        [--binary build/kalemba] [--version 1.0.0] [--server-url https://...]
//        [--key FILE] [--notes FILE] [--resource-version 1] [--min-app-version KEY=VERSION]...
//        [--catalogue-serial N] [--dry-run]
//        [--windows-installer SETUP.exe --windows-binary kalemba.exe] [--windows-only]
//
// The Windows parts are written when --windows-installer is given; --windows-binary names the
// kalemba.exe that installer holds, whose built-in public key is checked as the Linux
// executable's is (the installer's own content is compressed). --windows-only publishes the
// Windows parts without the Linux ones (no --binary then).
// The secret key comes from --key FILE, else the file named by $KALEMBA_RELEASE_KEY_FILE, else
// the key text itself in $KALEMBA_RELEASE_KEY; it is never written into the release folder or
// printed. Its copy for minisign lives in a private temporary folder, removed when the tool ends,
// also on Ctrl+C or SIGTERM. A key whose public half is not the one built into the executable
// being published is refused before anything is written: that executable could never install an
// update or accept a catalogue signed with it. Every file is written through a temporary file
// and renamed into place, so running it twice is harmless; the same inputs give the same files
// except the catalogue's signature, whose trusted comment carries a serial ("kalemba catalogue
// <serial>", by default the UTC time of signing as YYYYMMDDhhmmss) that must grow from one
// published catalogue to the next: the application refuses a catalogue older than one it has
// accepted. --dry-run checks the inputs and prints what it would write without writing or
// signing anything.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve, sep } from 'node:path';
import { parseArgs } from 'node:util';
import { buildDeb, buildTar, buildVersion, cmakeCacheValue, debName, repo, tarName, writeAtomically } from '../../packaging/package.mjs';
import { isVersion, readReleases } from '../../packaging/notes.mjs';

export const PLATFORM = 'linux-x86_64';
export const CATALOGUE_COMMENT = 'kalemba catalogue';
/** The catalogue's trusted comment with its serial. */
export const catalogueComment = (serial) => `${CATALOGUE_COMMENT} ${serial}`;
/** The serial of a catalogue signed at `date`: its UTC time as YYYYMMDDhhmmss. */
export const catalogueSerial = (date = new Date()) => date.toISOString().replace(/[-:T]/g, '').slice(0, 14);
export const packageComment = (version) => `kalemba ${version} ${PLATFORM}`;
export const packageName = (version) => `kalemba-${version}-${PLATFORM}`;
export const WINDOWS_PLATFORM = 'windows-x86_64';
export const windowsComment = (version) => `kalemba ${version} ${WINDOWS_PLATFORM}`;
export const windowsInstallerName = (version) => `kalemba-${version}-${WINDOWS_PLATFORM}-setup.exe`;

// The application's key rule, case for case (host/resources/resource_key_cases.json is the
// table both sides are tested with): "/"-separated names of a-z, 0-9, ".", "-" and "_", none
// beginning with "." or ending as the files the application is still writing (".part",
// ".tmp"), and not the names of its install record or of its folders of resources.
const WORKING_SUFFIXES = ['.part', '.tmp'];
const RESERVED_KEYS = ['installed.json', 'whisper', 'voices'];

/** Whether the application accepts `key` as a resource key. */
export function validKey(key) {
  if (typeof key !== 'string' || key === '' || RESERVED_KEYS.includes(key)) return false;
  return key.split('/').every((c) => /^[a-z0-9._-]+$/.test(c) && !c.startsWith('.') && !WORKING_SUFFIXES.some((s) => c.endsWith(s)));
}

/**
 * The minisign public keys (their Base64 line) built into an executable: the key setting is the
 * two-line public-key text, Base64-encoded again, stored as a plain string.
 */
export function embeddedPublicKeys(bytes) {
  const keys = new Set();
  const text = bytes.toString('latin1');
  // "untrusted comment:" in Base64, then the rest of the encoded text.
  for (const [encoded] of text.matchAll(/dW50cnVzdGVkIGNvbW1lbnQ6[A-Za-z0-9+/]*={0,2}/g)) {
    const lines = Buffer.from(encoded, 'base64').toString('latin1').split('\n');
    if (lines[0].startsWith('untrusted comment:') && /^RW[A-Za-z0-9+/]{54}$/.test(lines[1] ?? '')) keys.add(lines[1]);
  }
  return [...keys];
}

const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

function listFiles(dir) {
  const out = [];
  const walk = (d) => {
    for (const entry of readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const path = join(d, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile()) out.push(path);
      else throw new Error(`${path} is neither a file nor a folder`);
    }
  };
  walk(dir);
  return out;
}

/** The secret key's text: from a file, or from the environment. */
function readSecretKey(keyOption, env) {
  const file = keyOption ?? env.KALEMBA_RELEASE_KEY_FILE;
  let text;
  if (file) {
    if (!existsSync(file)) throw new Error(`the secret key file ${file} does not exist`);
    text = readFileSync(file, 'utf8');
  } else if (env.KALEMBA_RELEASE_KEY) {
    text = env.KALEMBA_RELEASE_KEY;
  } else {
    throw new Error('no secret key: give --key FILE, KALEMBA_RELEASE_KEY_FILE or KALEMBA_RELEASE_KEY');
  }
  const lines = text.trim().split(/\r?\n/);
  if (lines.length !== 2 || !lines[0].startsWith('untrusted comment:') || !/^[A-Za-z0-9+/=]{100,}$/.test(lines[1])) {
    throw new Error('the secret key is not a minisign secret key');
  }
  return `${lines.join('\n')}\n`;
}

// Signers whose temporary folder still holds a copy of the secret key, removed on any exit.
const openSigners = new Set();
process.on('exit', () => {
  for (const signer of openSigners) signer.close();
});

/** Signs files with the secret key, kept meanwhile in a private temporary folder. */
class Signer {
  constructor(keyText) {
    this.dir = mkdtempSync(join(tmpdir(), 'kalemba-release-'));
    openSigners.add(this);
    try {
      this.key = join(this.dir, 'secret.key');
      writeFileSync(this.key, keyText, { mode: 0o600 });
      this.pub = join(this.dir, 'public.key');
      this.run(['-R', '-s', this.key, '-p', this.pub]);
    } catch (error) {
      this.close();
      throw error;
    }
  }

  run(args) {
    const r = spawnSync('minisign', args, { encoding: 'utf8', stdio: ['inherit', 'pipe', 'pipe'] });
    if (!r.error && !r.signal && r.status !== 0 && args[0] === '-V') return null;
    if (r.error) throw new Error(`minisign: ${r.error.message}`);
    if (r.signal) throw new Error(`minisign stopped by ${r.signal}`);
    if (r.status !== 0) throw new Error(`minisign failed: ${(r.stderr || r.stdout).trim()}`);
    return r;
  }

  /** The trusted comment of `file`'s signature when it verifies with this key, else null. */
  trustedComment(file) {
    if (!existsSync(file) || !existsSync(`${file}.minisig`)) return null;
    const r = this.run(['-V', '-p', this.pub, '-m', file, '-x', `${file}.minisig`]);
    return r ? (/^Trusted comment: (.*)$/m.exec(r.stdout)?.[1] ?? null) : null;
  }

  /** The public key's Base64 line, to say which key signed. */
  publicKey() {
    return readFileSync(this.pub, 'utf8').trim().split('\n')[1];
  }

  /** Writes `file`.minisig with `comment` as trusted comment, checked against the public key. */
  sign(file, comment) {
    const temp = `${file}.minisig.tmp-${process.pid}`;
    try {
      this.run(['-S', '-s', this.key, '-m', file, '-x', temp, '-c', 'signature from the Kalemba release tool', '-t', comment]);
      this.run(['-V', '-q', '-p', this.pub, '-m', file, '-x', temp]);
      renameSync(temp, `${file}.minisig`);
    } finally {
      rmSync(temp, { force: true });
    }
    return readFileSync(`${file}.minisig`, 'utf8');
  }

  close() {
    rmSync(this.dir, { recursive: true, force: true });
    openSigners.delete(this);
  }
}

/** What the release consists of, checked before anything is written. */
export function planRelease(options, env = process.env) {
  const buildDir = resolve(options.build ?? join(repo, 'build'));
  const linux = !options['windows-only'];
  const binary = linux ? resolve(options.binary ?? join(buildDir, 'kalemba')) : null;
  if (binary && !existsSync(binary)) throw new Error(`${binary} is missing: build it first`);
  let windows = null;
  if (options['windows-installer'] || options['windows-binary']) {
    if (!options['windows-installer'] || !options['windows-binary']) {
      throw new Error('--windows-installer and --windows-binary go together: the installer, and the kalemba.exe it installs');
    }
    windows = { installer: resolve(options['windows-installer']), binary: resolve(options['windows-binary']) };
    for (const file of [windows.installer, windows.binary]) if (!existsSync(file)) throw new Error(`${file} is missing: build it first`);
  }
  if (!linux && !windows) throw new Error('--windows-only needs --windows-installer and --windows-binary');
  const version = options.version ?? buildVersion(buildDir);
  if (!isVersion(version)) throw new Error(`not a version: ${version}`);
  const serverUrl = (options['server-url'] ?? cmakeCacheValue(buildDir, 'KALEMBA_SERVER_URL')).replace(/\/+$/, '');
  if (!/^https?:\/\/[^/?#\s]+$/.test(serverUrl)) throw new Error(`the server URL must be a scheme and a host: ${serverUrl}`);
  if (!options.out) throw new Error('--out DIR is required');
  if (!options.resources) throw new Error('--resources DIR is required (the resource files, keyed by their path)');
  const resourceDir = resolve(options.resources);
  if (!existsSync(resourceDir) || !statSync(resourceDir).isDirectory()) throw new Error(`${resourceDir} is not a folder`);
  const resourceVersion = Number(options['resource-version'] ?? '1');
  if (!Number.isSafeInteger(resourceVersion) || resourceVersion < 0) throw new Error('--resource-version must be a whole number');
  const serialGiven = options['catalogue-serial'] !== undefined;
  const catalogueSerialText = options['catalogue-serial'] ?? catalogueSerial();
  if (!/^(0|[1-9][0-9]{0,19})$/.test(catalogueSerialText) || BigInt(catalogueSerialText) >= 2n ** 64n) {
    throw new Error('--catalogue-serial must be a whole number below 2^64');
  }

  // Release notes: content/notes/<version>/fr.md, or a given file for a version not described there yet.
  let extraRelease;
  if (options.notes) {
    extraRelease = { version, date: new Date().toISOString().slice(0, 10), texts: { fr: readFileSync(options.notes, 'utf8') } };
  }
  const release = readReleases(repo, extraRelease).find((r) => r.version === version);
  if (!release) throw new Error(`no release notes for ${version}: write content/notes/${version}/fr.md or give --notes FILE`);

  const minApp = {};
  for (const pair of options['min-app-version'] ?? []) {
    const [key, v] = pair.split('=');
    if (!validKey(key ?? '') || !isVersion(v)) throw new Error(`--min-app-version takes KEY=VERSION: ${pair}`);
    minApp[key] = v;
  }
  const resources = listFiles(resourceDir).map((path) => {
    const key = relative(resourceDir, path).split(sep).join('/');
    if (!validKey(key)) throw new Error(`${path}: "${key}" is not a valid resource key`);
    return { key, path, size: statSync(path).size };
  });
  for (const key of Object.keys(minApp)) {
    if (!resources.some((r) => r.key === key)) throw new Error(`--min-app-version names ${key}, which is not among the resources`);
  }
  const secretKey = options['dry-run'] ? null : readSecretKey(options.key, env);
  return { linux, binary, windows, version, serverUrl, out: resolve(options.out), resourceDir, resourceVersion, catalogueSerial: catalogueSerialText, serialGiven,
    release, extraRelease, minApp, resources, secretKey };
}

/** Writes the release folder; answers the paths written, relative to it. */
export function writeRelease(plan, log = console.log) {
  const { out, version } = plan;
  const written = [];
  const say = (path, what) => {
    const rel = relative(out, path);
    written.push(rel);
    log(`${rel}  ${what}`);
  };
  const download = join(out, 'download');
  if (!plan.secretKey) {
    // Dry run: what would be written, from the inputs alone.
    log(`release ${version} for ${plan.serverUrl} into ${out} (dry run: nothing is written)`);
    const linuxFiles = [`download/${debName(version)}`, `download/${tarName(version)}`, `download/${packageName(version)}`,
      `download/${packageName(version)}.minisig`, `api/apps/kalemba/update/${PLATFORM}.json`];
    const windowsFiles = [`download/${windowsInstallerName(version)}`, `download/${windowsInstallerName(version)}.minisig`,
      `api/apps/kalemba/update/${WINDOWS_PLATFORM}.json`];
    for (const rel of [...(plan.linux ? linuxFiles : []), ...(plan.windows ? windowsFiles : []), 'api/apps/kalemba/resources',
      'api/apps/kalemba/resources.minisig']) say(join(out, rel), 'would be written');
    for (const r of plan.resources) say(join(out, 'api', 'resources', ...r.key.split('/')), `would be copied (${r.size} bytes)`);
    return written;
  }

  const signer = new Signer(plan.secretKey);
  try {
    for (const executable of [plan.binary, plan.windows?.binary].filter(Boolean)) {
      const built = embeddedPublicKeys(readFileSync(executable));
      if (!built.includes(signer.publicKey())) {
        throw new Error(built.length === 0
          ? `${executable} holds no public key: it could not check anything signed with this key`
          : `the secret key (public key ${signer.publicKey()}) does not match the public key built into ${executable} (${built.join(', ')}): nothing is written`);
      }
    }
    log(`release ${version} for ${plan.serverUrl} into ${out}, signed by the key ${signer.publicKey()}`);

    /** Publishes `pkg` (already in place) as the update package of `platform`, signed as `comment`. */
    const publishUpdate = (pkg, platform, comment) => {
      const signature = signer.sign(pkg, comment);
      say(`${pkg}.minisig`, `its signature, trusted comment "${comment}"`);
      const name = relative(download, pkg);
      const answer = {
        version,
        notes: plan.release.texts.fr,
        pub_date: `${plan.release.date}T00:00:00Z`,
        platforms: {
          [platform]: { url: `${plan.serverUrl}/download/${name}`, signature: Buffer.from(signature).toString('base64') },
        },
      };
      const answerPath = join(out, 'api', 'apps', 'kalemba', 'update', `${platform}.json`);
      writeAtomically(answerPath, `${JSON.stringify(answer, null, 2)}\n`);
      say(answerPath, `update answer for ${platform}`);
    };

    if (plan.linux) {
      say(buildDeb({ binary: plan.binary, version, out: download, extraRelease: plan.extraRelease }), 'Debian package');
      say(buildTar({ binary: plan.binary, version, out: download, extraRelease: plan.extraRelease }), 'portable archive');
      const pkg = join(download, packageName(version));
      writeAtomically(pkg, readFileSync(plan.binary), 0o755);
      say(pkg, `update package (${statSync(pkg).size} bytes, sha256 ${sha256(pkg)})`);
      publishUpdate(pkg, PLATFORM, packageComment(version));
    }
    if (plan.windows) {
      const setup = join(download, windowsInstallerName(version));
      writeAtomically(setup, readFileSync(plan.windows.installer));
      say(setup, `Windows installer and update package (${statSync(setup).size} bytes, sha256 ${sha256(setup)})`);
      publishUpdate(setup, WINDOWS_PLATFORM, windowsComment(version));
    }

    const catalogue = { resources: {} };
    for (const r of plan.resources) {
      const target = join(out, 'api', 'resources', ...r.key.split('/'));
      const digest = sha256(r.path);
      if (!existsSync(target) || statSync(target).size !== r.size || sha256(target) !== digest) {
        mkdirSync(join(target, '..'), { recursive: true });
        copyFileSync(r.path, `${target}.tmp-${process.pid}`);
        renameSync(`${target}.tmp-${process.pid}`, target);
      }
      catalogue.resources[r.key] = { version: plan.resourceVersion, size: r.size, sha256: digest, url: `/api/resources/${r.key}` };
      if (plan.minApp[r.key]) catalogue.resources[r.key].minAppVersion = plan.minApp[r.key];
      say(target, `resource ${r.key} (${r.size} bytes, sha256 ${digest})`);
    }
    const cataloguePath = join(out, 'api', 'apps', 'kalemba', 'resources');
    const catalogueText = `${JSON.stringify(catalogue, null, 2)}\n`;
    // The same catalogue already signed with this key keeps its signature and serial, so a
    // second run changes nothing; a changed one is signed with the new, larger serial.
    const unchanged = existsSync(cataloguePath) && readFileSync(cataloguePath, 'utf8') === catalogueText;
    const kept = unchanged && !plan.serialGiven ? signer.trustedComment(cataloguePath) : null;
    if (!unchanged) writeAtomically(cataloguePath, catalogueText);
    say(cataloguePath, `resource catalogue (${plan.resources.length} resources)`);
    if (kept && /^kalemba catalogue [0-9]+$/.test(kept)) {
      say(`${cataloguePath}.minisig`, `its signature, kept, trusted comment "${kept}"`);
    } else {
      const comment = catalogueComment(plan.catalogueSerial);
      signer.sign(cataloguePath, comment);
      say(`${cataloguePath}.minisig`, `its signature, trusted comment "${comment}"`);
    }
  } finally {
    signer.close();
  }
  return written;
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(new URL(import.meta.url).pathname)) {
  try {
    const { values } = parseArgs({
      options: {
        build: { type: 'string' },
        binary: { type: 'string' },
        version: { type: 'string' },
        out: { type: 'string' },
        resources: { type: 'string' },
        'server-url': { type: 'string' },
        key: { type: 'string' },
        notes: { type: 'string' },
        'resource-version': { type: 'string' },
        'min-app-version': { type: 'string', multiple: true },
        'catalogue-serial': { type: 'string' },
        'dry-run': { type: 'boolean', default: false },
        'windows-installer': { type: 'string' },
        'windows-binary': { type: 'string' },
        'windows-only': { type: 'boolean', default: false },
      },
    });
    // Ctrl+C or SIGTERM: the child minisign stops with the tool, the step fails and the
    // temporary copy of the secret key is removed (by the step, or on exit).
    for (const signal of ['SIGINT', 'SIGTERM']) {
      process.on(signal, () => {
        console.error(`release: stopped by ${signal}`);
        process.exit(signal === 'SIGINT' ? 130 : 143);
      });
    }
    writeRelease(planRelease(values));
  } catch (error) {
    console.error(`release: ${error.message}`);
    process.exit(1);
  }
}
