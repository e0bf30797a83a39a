#!/usr/bin/env node
// A development resource server on loopback: nginx serving the resource catalogue at
// /api/apps/kalemba/resources with its signature at /api/apps/kalemba/resources.minisig, and the
// files under /api/resources/ (voice packs built from the theme texts, a stand-in speech model of
// random bytes), with real byte ranges. Or, with --release DIR, a release folder written by
// tools/release as it is: catalogue, resources, update answer and downloads.
//
//   node tools/devserver/devserver.mjs prepare [--langs fr,en,it,es,de] [--model-mb 4] [--resource-version 1] [--key FILE]
//   node tools/devserver/devserver.mjs sign    [--key FILE]   (signs the catalogue again after an edit)
//   node tools/devserver/devserver.mjs start   [--port 18765] [--rate 1m] [--release DIR] (prepares first when nothing is there)
//   node tools/devserver/devserver.mjs stop | status
//
// Everything lives in build/devserver (or $KALEMBA_DEVSERVER_DIR): www/ is what is served,
// clip-cache/ keeps rendered clips between runs, run/ holds the nginx configuration, pid and logs.
// The catalogue is signed with the test key of the build tree, <build>/test-keys/test-only.key
// ($KALEMBA_BUILD_DIR, default build/), which the test executables trust, with the trusted
// comment "kalemba catalogue <serial>" (the UTC time of signing, YYYYMMDDhhmmss): the application
// refuses a catalogue older than one it has accepted, so each signing must be newer.
import { spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { catalogueComment, catalogueSerial } from '../release/release.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const base = resolve(process.env.KALEMBA_DEVSERVER_DIR ?? join(repo, 'build', 'devserver'));
const www = join(base, 'www');
const runDir = join(base, 'run');
const files = join(www, 'api', 'resources');
const catalogFile = join(www, 'catalog.json');
const MODEL_KEY = 'whisper/ggml-small.bin';
const buildDir = resolve(process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build'));

const [command, ...rest] = process.argv.slice(2);
const { values } = parseArgs({
  args: rest,
  options: {
    langs: { type: 'string', default: 'fr,en,it,es,de' },
    'model-mb': { type: 'string', default: '4' },
    'resource-version': { type: 'string', default: '1' },
    port: { type: 'string', default: process.env.KALEMBA_DEVSERVER_PORT ?? '18765' },
    rate: { type: 'string' },
    jobs: { type: 'string' },
    key: { type: 'string' },
    release: { type: 'string' },
  },
});

function writeAtomically(path, bytes) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(`${path}.tmp`, bytes);
  renameSync(`${path}.tmp`, path);
}

const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

function prepare() {
  const langs = values.langs.split(',').filter(Boolean);
  const version = Number.parseInt(values['resource-version'], 10);
  if (!Number.isSafeInteger(version) || version < 0) throw new Error('--resource-version must be a whole number');
  const args = [join(repo, 'tools', 'voices', 'build-packs.mjs'), '--out', join(files, 'voices'), '--langs', langs.join(','), '--cache', join(base, 'clip-cache')];
  if (values.jobs) args.push('--jobs', values.jobs);
  const built = spawnSync(process.execPath, args, { stdio: 'inherit' });
  if (built.status !== 0) throw new Error('building the voice packs failed');

  // The stand-in model: random bytes of the requested size, kept from one run to the next.
  const modelPath = join(files, ...MODEL_KEY.split('/'));
  const modelSize = Math.round(Number(values['model-mb']) * 1_048_576);
  if (!(modelSize > 0)) throw new Error('--model-mb must be positive');
  if (!existsSync(modelPath) || statSync(modelPath).size !== modelSize) writeAtomically(modelPath, randomBytes(modelSize));

  const resources = {};
  const keys = [...langs.flatMap((l) => [`voices/${l}.json`, `voices/${l}.bin`]), MODEL_KEY];
  for (const key of keys) {
    const path = join(files, ...key.split('/'));
    resources[key] = { version, size: statSync(path).size, sha256: sha256(path), url: `/api/resources/${key}` };
    if (key === MODEL_KEY) resources[key].minAppVersion = '1.0.0';
  }
  writeAtomically(catalogFile, `${JSON.stringify({ resources }, null, 2)}\n`);
  console.log(`catalogue: ${keys.length} resources in ${catalogFile}`);
  sign();
}

/** Signs the catalogue's exact bytes with the test key (trusted comment "kalemba catalogue <serial>"). */
function sign() {
  const key = resolve(values.key ?? join(buildDir, 'test-keys', 'test-only.key'));
  if (!existsSync(key)) throw new Error(`no test key at ${key}: configure the build first (it runs tools/test-keys.sh)`);
  const temp = `${catalogFile}.minisig.tmp`;
  const comment = catalogueComment(catalogueSerial());
  const r = spawnSync('minisign', ['-S', '-s', key, '-m', catalogFile, '-x', temp, '-t', comment], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  if (r.status !== 0) {
    rmSync(temp, { force: true });
    throw new Error(`signing the catalogue failed: ${r.stderr || r.error}`);
  }
  renameSync(temp, `${catalogFile}.minisig`);
  console.log(`catalogue signed with ${key} ("${comment}")`);
}

/** Whether the user nginx's workers run as by default could read the served files. */
function othersCanRead(path) {
  for (let dir = path; ; dir = dirname(dir)) {
    if ((statSync(dir).mode & 0o005) !== 0o005) return false;
    if (dirname(dir) === dir) return true;
  }
}

/** The server block's locations: the prepared files, or a release folder as written. */
function locations(root, rate) {
  const files = `location /api/resources/ {
      ${rate ? `limit_rate ${rate};` : ''}
    }`;
  if (root === www) {
    return `location = /api/apps/kalemba/resources {
      default_type application/json;
      alias ${catalogFile};
    }
    location = /api/apps/kalemba/resources.minisig {
      default_type text/plain;
      alias ${catalogFile}.minisig;
    }
    ${files}`;
  }
  // Every running version asks the same answer; the application decides whether it is newer.
  return `location = /api/apps/kalemba/resources { default_type application/json; }
    location = /api/apps/kalemba/resources.minisig { default_type text/plain; }
    location ~ ^/api/apps/kalemba/update/(linux|windows)/(x86_64)/[^/]+$ {
      default_type application/json;
      try_files /api/apps/kalemba/update/$1-$2.json =404;
    }
    ${files}
    location /download/ { }`;
}

function nginxConfig(port, rate, root) {
  // Workers normally drop to an unprivileged user; when that user cannot reach the files
  // (a checkout inside a private home), they run as the files' owner instead.
  const owner = othersCanRead(root) ? '' : `user ${uidName(statSync(root).uid)};`;
  return `# Generated by tools/devserver/devserver.mjs
${owner}
daemon on;
worker_processes 1;
pid ${runDir}/nginx.pid;
error_log ${runDir}/error.log warn;
events { worker_connections 64; }
http {
  access_log ${runDir}/access.log;
  client_body_temp_path ${runDir}/tmp/body;
  proxy_temp_path ${runDir}/tmp/proxy;
  fastcgi_temp_path ${runDir}/tmp/fastcgi;
  uwsgi_temp_path ${runDir}/tmp/uwsgi;
  scgi_temp_path ${runDir}/tmp/scgi;
  default_type application/octet-stream;
  types { application/json json; }
  sendfile on;
  gzip off;
  server_tokens off;
  server {
    listen 127.0.0.1:${port};
    root ${root};
    ${locations(root, rate)}
    location / { return 404; }
  }
}
`;
}

function uidName(uid) {
  const line = readFileSync('/etc/passwd', 'utf8').split('\n').find((l) => l.split(':')[2] === String(uid));
  return line ? line.split(':')[0] : 'root';
}

const portOpen = (port) =>
  new Promise((ok) => {
    const socket = connect({ host: '127.0.0.1', port }, () => {
      socket.end();
      ok(true);
    });
    socket.on('error', () => ok(false));
  });

function runningPid() {
  try {
    const pid = Number.parseInt(readFileSync(join(runDir, 'nginx.pid'), 'utf8'), 10);
    process.kill(pid, 0);
    return pid;
  } catch {
    return null;
  }
}

async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function start() {
  const port = Number.parseInt(values.port, 10);
  if (runningPid()) throw new Error(`already running (pid ${runningPid()}); stop it first`);
  if (await portOpen(port)) throw new Error(`127.0.0.1:${port} is already in use`);
  if (values.rate && !/^\d+[km]?$/.test(values.rate)) throw new Error('--rate takes a number of bytes per second, with k or m');
  let root = www;
  if (values.release) {
    root = resolve(values.release);
    if (!existsSync(join(root, 'api', 'apps', 'kalemba', 'resources'))) throw new Error(`${root} is not a release folder written by tools/release`);
  } else if (!existsSync(catalogFile)) prepare();
  else sign(); // with this build's key, whichever build signed it before
  for (const d of ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) mkdirSync(join(runDir, 'tmp', d), { recursive: true });
  rmSync(join(runDir, 'access.log'), { force: true });
  const conf = join(runDir, 'nginx.conf');
  writeFileSync(conf, nginxConfig(port, values.rate, root));
  const r = spawnSync('nginx', ['-p', runDir, '-c', conf], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`nginx did not start: ${r.stderr || r.error}`);
  await waitFor(() => portOpen(port), 5000, 'nginx listening');
  writeFileSync(join(runDir, 'root'), root);
  console.log(`development resource server on http://127.0.0.1:${port} (pid ${runningPid()}), serving ${root}`);
}

async function stop() {
  const pid = runningPid();
  if (!pid) {
    console.log('not running');
    return;
  }
  const r = spawnSync('nginx', ['-p', runDir, '-c', join(runDir, 'nginx.conf'), '-s', 'quit'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`nginx did not stop: ${r.stderr || r.error}`);
  await waitFor(() => runningPid() === null, 10000, 'nginx to stop');
  console.log(`stopped (pid ${pid})`);
}

try {
  switch (command) {
    case 'prepare':
      prepare();
      break;
    case 'sign':
      sign();
      break;
    case 'start':
      await start();
      break;
    case 'stop':
      await stop();
      break;
    case 'status': {
      const pid = runningPid();
      const root = existsSync(join(runDir, 'root')) ? readFileSync(join(runDir, 'root'), 'utf8') : www;
      console.log(pid ? `running (pid ${pid}), serving ${root}` : 'not running');
      break;
    }
    default:
      console.error('usage: devserver.mjs prepare|sign|start|stop|status [options]');
      process.exit(2);
  }
} catch (error) {
  console.error(`devserver: ${error.message}`);
  process.exit(1);
}
