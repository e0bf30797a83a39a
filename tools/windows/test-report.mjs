#!/usr/bin/env node
// Sums up the host tests run under Wine (GoogleTest's XML reports in RESULTS) and lists the
// tests of the Linux build that the Windows build does not have: each must come from a file
// named *_linux_test.cpp, whose first line says why. A test missing on Windows for any other
// reason fails the report.
//   node tools/windows/test-report.mjs RESULTS LINUX_TEST_PROGRAM
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';

const [results, linuxProgram] = process.argv.slice(2);
const repo = join(import.meta.dirname, '..', '..');

/** "Suite.Name" of a test as written in the source: without a parameterised test's prefix and index. */
const baseName = (suite, name) => `${suite.replace(/^\w+\//, '').replace(/\/\d+$/, '')}.${name.replace(/\/\d+$/, '')}`;

let run = 0;
let failed = [];
const skipped = new Map();
const ranSomewhere = new Set();
const windowsTests = new Set();
for (const file of readdirSync(results).filter((f) => f.endsWith('.xml')).sort()) {
  const xml = readFileSync(join(results, file), 'utf8');
  for (const m of xml.matchAll(/<testcase name="([^"]+)"[^>]*?status="(\w+)" result="(\w+)"[^>]*?classname="([^"]+)"[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const [, name, status, result, suite, , body = ''] = m;
    windowsTests.add(baseName(suite, name));
    if (status !== 'run') continue;
    if (result === 'skipped') {
      const why = ((body.match(/message="([^"]*)"/) ?? [])[1] ?? '').replace(/&#x0A;/g, ' ').replace(/&quot;/g, '"');
      skipped.set(`${suite}.${name}`, why);
      continue;
    }
    run += 1;
    ranSomewhere.add(`${suite}.${name}`);
    if (/<failure/.test(body)) failed.push(`${file}: ${suite}.${name}`);
  }
}

// The Linux build's tests, and the Linux-only files with their reasons.
const listing = execFileSync(linuxProgram, ['--gtest_list_tests'], { encoding: 'utf8' });
const linuxTests = [];
let suite = '';
for (const line of listing.split('\n')) {
  if (/^\S/.test(line)) suite = line.trim().replace(/\.$/, '').split(/\s/)[0];
  else if (line.trim()) linuxTests.push(baseName(suite, line.trim().split(/\s/)[0]));
}
const linuxOnly = new Map();
const walk = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? walk(join(dir, e.name)) : e.name.endsWith('_linux_test.cpp') ? [join(dir, e.name)] : []);
for (const file of walk(join(repo, 'host'))) {
  const text = readFileSync(file, 'utf8');
  // The file's opening comment: its first lines that start with "//".
  const reason = text.split('\n').filter((l, i, all) => all.slice(0, i + 1).every((x) => x.startsWith('//')))
    .map((l) => l.replace(/^\/\/\s*/, '')).join(' ') || '(no reason given)';
  for (const m of text.matchAll(/^TEST(?:_F|_P)?\(\s*(\w+),\s*(\w+)\)/gm)) linuxOnly.set(`${m[1]}.${m[2]}`, { file: relative(repo, file), reason });
}
const notOnWindows = [...new Set(linuxTests)].filter((t) => !windowsTests.has(t));
const unexplained = notOnWindows.filter((t) => !linuxOnly.has(t));

// A test skipped in one run (e.g. the microphone tests that need the other sound set-up) and run
// in another counts once, as run.
const neverRun = [...skipped].filter(([t]) => !ranSomewhere.has(t));
console.log(`\nhost tests under Wine: ${run} runs, ${run - failed.length} passed, ${failed.length} failed; ` +
  `${ranSomewhere.size} distinct tests run, ${neverRun.length} skipped everywhere`);
for (const f of failed) console.log(`  FAILED ${f}`);
for (const [t, why] of neverRun) console.log(`  skipped ${t}: ${why}`);
const byFile = new Map();
for (const t of notOnWindows.filter((t) => linuxOnly.has(t))) {
  const { file, reason } = linuxOnly.get(t);
  if (!byFile.has(file)) byFile.set(file, { reason, tests: [] });
  byFile.get(file).tests.push(t);
}
console.log(`host tests of the Linux build that do not run under Wine: ${notOnWindows.length}`);
for (const [file, { reason, tests }] of byFile) {
  console.log(`  ${file} (${tests.length}): ${reason}`);
  for (const t of tests) console.log(`    ${t}`);
}
if (unexplained.length) {
  console.log(`missing from the Windows build without a stated reason: ${unexplained.join(', ')}`);
}
process.exit(failed.length || unexplained.length || run === 0 ? 1 : 0);
