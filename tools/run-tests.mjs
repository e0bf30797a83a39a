#!/usr/bin/env node
// The test command's stages, run side by side in lanes: the stages of one lane run one after the
// other, the lanes at once, and a stage also waits for the stages it needs. Each stage's output
// goes to a log of its own, shown whole when the stage ends, and the run ends with a table of
// the stages and their times.
//   node tools/run-tests.mjs [--only STAGE,...]
// (tools/run-tests.sh installs the machine's packages first, then calls this.)
import { spawn } from 'node:child_process';
import { createWriteStream, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const logDir = join(repo, 'build-logs');

const sanitizeFlags = '-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined';
/**
 * Lanes: "setup" builds what every suite needs; then "window" (the real application) and
 * "browser" (Chromium) drive user interfaces, each alone in its lane since their waits are timed,
 * "cpu" compiles and runs the suites that only compute, and "wine" cross-builds the Windows
 * host and runs its tests under Wine. `nice` stages run at a lower
 * priority, so that a build or a fuzzer takes only the processor time the other lanes leave.
 */
const STAGES = [
  { name: 'npm', lane: 'setup', run: ['sh', 'tools/setup.sh', 'npm'] },
  { name: 'front build', lane: 'setup', run: ['sh', 'tools/setup.sh', 'front'] },
  { name: 'host build', lane: 'setup', run: ['sh', 'tools/setup.sh', 'host'] },
  { name: 'app', lane: 'window', needs: ['host build'], run: ['node', 'tests/app/run.mjs'] },
  // After the host build, which three lanes wait for: beside it, Chromium (which raises its own
  // priority) would take the processors the build needs.
  { name: 'browser', lane: 'browser', needs: ['front build', 'host build'], run: ['node', 'tests/browser/run.mjs'] },
  { name: 'host', lane: 'cpu', needs: ['host build'], run: ['ctest', '--test-dir', 'build', '--output-on-failure', '-j2'] },
  {
    name: 'sanitized build', lane: 'cpu', needs: ['host build'], nice: true,
    run: ['sh', '-c', `. tools/build-env.sh && cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug $KALEMBA_CMAKE_LAUNCHER \
      -DCMAKE_C_FLAGS="${sanitizeFlags}" -DCMAKE_CXX_FLAGS="${sanitizeFlags}" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DKALEMBA_WHISPER_FROM="$PWD/build" >/dev/null &&
      cmake --build build-asan --target kalemba_host_tests kalemba_download_driver kalemba_download_soak`],
  },
  {
    name: 'host-sanitized', lane: 'cpu', needs: ['sanitized build'],
    run: ['ctest', '--test-dir', 'build-asan', '--output-on-failure', '-j2', '-E', 'hardening|transcription_without_avx|launch_failure'],
    env: {
      ASAN_OPTIONS: 'detect_leaks=1', UBSAN_OPTIONS: 'print_stacktrace=1',
      LSAN_OPTIONS: `suppressions=${join(repo, 'tools', 'lsan.supp')}`,
    },
  },
  { name: 'fuzz', lane: 'cpu', nice: true, run: ['sh', 'fuzz/run.sh', '10'] },
  // The Windows build (MinGW-w64) and its tests under Wine, in a lane of their own.
  { name: 'windows build', lane: 'wine', needs: ['front build', 'host build'], nice: true, run: ['sh', 'tools/build-windows.sh'] },
  { name: 'windows', lane: 'wine', needs: ['windows build', 'host build'], run: ['sh', 'tools/windows/test.sh'] },
  { name: 'front', lane: 'cpu', needs: ['npm'], run: ['npx', 'vitest', 'run'] },
];

function parseArgs(argv) {
  const options = { only: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--only') options.only = new Set(argv[++i].split(','));
    else throw new Error(`run-tests: unknown argument ${argv[i]}`);
  }
  return options;
}

function clock(ms) {
  const s = Math.round(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** The children's user + system time from the shell's `times` (its second line), in ms. */
function childTimes(text) {
  const line = text.trim().split('\n')[1] ?? '';
  const parts = [...line.matchAll(/(\d+)m([\d.]+)s/g)];
  return parts.length === 2 ? parts.reduce((sum, m) => sum + (Number(m[1]) * 60 + Number(m[2])) * 1000, 0) : null;
}

function runStage(stage) {
  const log = join(logDir, `${stage.name.replace(/\W+/g, '-')}.log`);
  const out = createWriteStream(log);
  // A shell runs the stage and then reports, on descriptor 3, the processor time its children
  // took (user and system), which the table shows beside the stage's wall-clock time.
  const script = '"$@"; rc=$?; times >&3; exit $rc';
  return new Promise((resolve) => {
    const command = stage.nice ? ['nice', '-n', '10', ...stage.run] : stage.run;
    const child = spawn('sh', ['-c', script, 'stage', ...command], {
      cwd: repo, env: { ...process.env, KALEMBA_ROOT: repo, ...stage.env }, stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
    });
    let times = '';
    child.stdio[3].on('data', (d) => { times += d; });
    child.stdout.pipe(out, { end: false });
    child.stderr.pipe(out, { end: false });
    child.on('error', (e) => { out.write(`${e.message}\n`); });
    child.on('close', (code, signal) => {
      out.end(() => resolve({ ok: code === 0, detail: signal ? `killed by ${signal}` : `exit ${code}`, log, cpuMs: childTimes(times) }));
    });
  });
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  mkdirSync(logDir, { recursive: true });
  const stages = STAGES.filter((s) => !options.only || options.only.has(s.name))
    .map((s) => ({ ...s, needs: (s.needs ?? []).filter((n) => !options.only || options.only.has(n)) }));
  const state = new Map(stages.map((s) => [s.name, { status: 'waiting' }]));
  // The machine's packages, installed by run-tests.sh before this script (it stops if they fail).
  const packagesMs = Number(process.env.KALEMBA_PACKAGES_MS ?? 0);
  const started = Date.now();
  // A stage waits for the one before it in its lane as it waits for the stages it needs.
  const lastOfLane = new Map();
  for (const stage of stages) {
    const previous = lastOfLane.get(stage.lane);
    if (previous && !stage.needs.includes(previous)) stage.after = previous;
    lastOfLane.set(stage.lane, stage.name);
  }

  await new Promise((allDone) => {
    const schedule = () => {
      let changed = true;
      while (changed) {
        changed = false;
        for (const stage of stages) {
          const s = state.get(stage.name);
          if (s.status !== 'waiting') continue;
          const needs = stage.needs.map((n) => state.get(n).status);
          const after = stage.after ? state.get(stage.after).status : 'passed';
          if (needs.some((n) => n === 'failed' || n === 'skipped')) {
            s.status = 'skipped';
            changed = true;
            console.log(`=== ${stage.name}: skipped (needs ${stage.needs.join(', ')})`);
            continue;
          }
          if (!needs.every((n) => n === 'passed') || after === 'waiting' || after === 'running') continue;
          s.status = 'running';
          s.start = Date.now();
          console.log(`=== ${stage.name}: started at ${clock(s.start - started)}`);
          runStage(stage).then((r) => {
            s.end = Date.now();
            s.status = r.ok ? 'passed' : 'failed';
            s.cpuMs = r.cpuMs;
            // The whole log at once, so that stages running side by side never mix their lines.
            const text = readFileSync(r.log, 'utf8');
            process.stdout.write(`=== ${stage.name}\n${text}${text.endsWith('\n') || !text ? '' : '\n'}`);
            console.log(`=== ${stage.name}: ${r.ok ? 'passed' : `FAILED (${r.detail}, log ${r.log})`} in ${clock(s.end - s.start)}`);
            schedule();
          });
        }
      }
      if ([...state.values()].every((s) => s.status === 'passed' || s.status === 'failed' || s.status === 'skipped')) allDone();
    };
    schedule();
  });

  const total = Date.now() - started + packagesMs;
  const rows = [
    ['packages', '0:00', clock(packagesMs), '', 'passed'],
    ...stages.map((stage) => {
      const s = state.get(stage.name);
      const cores = s.cpuMs == null ? '' : (s.cpuMs / Math.max(1, s.end - s.start)).toFixed(2);
      return s.start
        ? [stage.name, clock(s.start - started + packagesMs), clock(s.end - s.start), cores, s.status === 'passed' ? 'passed' : 'FAILED']
        : [stage.name, '', '', '', 'skipped'];
    }),
  ];
  // "cores": the stage's processor time over its wall-clock time (2.00 = both cores all along).
  const table = [['stage', 'started', 'took', 'cores', 'result'], ...rows, ['total (wall clock)', '', clock(total), '', '']];
  const widths = table[0].map((_, i) => Math.max(...table.map((r) => r[i].length)));
  const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
  const rule = widths.map((w) => '-'.repeat(w)).join('  ');
  const text = [line(table[0]), rule, ...table.slice(1, -1).map(line), rule, line(table.at(-1))].join('\n');
  console.log(`\n${text}`);
  writeFileSync(join(logDir, 'stages.txt'), `${text}\n`);
  const failed = stages.filter((s) => state.get(s.name).status !== 'passed').map((s) => s.name);
  if (failed.length) {
    console.log(`failed suites: ${failed.join(', ')}`);
    process.exit(1);
  }
  console.log('all suites passed');
}

await main();
