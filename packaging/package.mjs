#!/usr/bin/env node
// Builds what installs Kalemba on a learner's computer from one built executable:
//   the Debian package  kalemba_<version>_amd64.deb          (dpkg-deb, dependencies from dpkg-shlibdeps)
//   the portable archive kalemba-<version>-linux-x86_64.tar.gz (runs from any folder the learner owns)
// The version comes from the build tree (CMake's project version) and the release notes from
// content/notes, so neither is typed twice.
//
//   node packaging/package.mjs --build build [--binary build/kalemba] [--version 1.0.0] [--out DIR] [--deb] [--tar]
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';
import { appstreamReleases, debianChangelog, isVersion, readReleases, sectionLabels } from './notes.mjs';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const here = join(repo, 'packaging');
export const APP_ID = 'be.meltrova.kalemba';
export const MAINTAINER = 'Meltrova <kalemba@meltrova.be>';
const HOMEPAGE = 'https://meltrova.be/';

/** A value of the build tree's CMake cache ("" when it is not there). */
export function cmakeCacheValue(buildDir, name) {
  const cache = join(buildDir, 'CMakeCache.txt');
  if (!existsSync(cache)) throw new Error(`${cache} is missing: configure the build first`);
  const line = readFileSync(cache, 'utf8').split('\n').find((l) => l.startsWith(`${name}:`));
  return line ? line.slice(line.indexOf('=') + 1) : '';
}

/** The version of the build tree's shipped executable. */
export function buildVersion(buildDir) {
  const v = cmakeCacheValue(buildDir, 'CMAKE_PROJECT_VERSION');
  if (!isVersion(v)) throw new Error(`no project version in ${buildDir}/CMakeCache.txt`);
  return v;
}

export const debName = (version) => `kalemba_${version}_amd64.deb`;
export const tarName = (version) => `kalemba-${version}-linux-x86_64.tar.gz`;

/** Writes `bytes` to `path` through a temporary file beside it, so a reader never sees half a file. */
export function writeAtomically(path, bytes, mode = 0o644) {
  mkdirSync(dirname(path), { recursive: true });
  const temp = `${path}.tmp-${process.pid}`;
  try {
    writeFileSync(temp, bytes, { mode });
    chmodSync(temp, mode);
    renameSync(temp, path);
  } catch (error) {
    rmSync(temp, { force: true });
    throw error;
  }
}

// The languages a version offers come from the front end's release plan
// (front/core/release.ts), read as data: 1.0.0 offers French and English, later versions more.
const LANGUAGE_ORDER = ['fr', 'en', 'it', 'es', 'de'];
const LANGUAGE_NAMES = {
  en: { fr: 'French', en: 'English', it: 'Italian', es: 'Spanish', de: 'German' },
  fr: { fr: 'le français', en: "l'anglais", it: "l'italien", es: "l'espagnol", de: "l'allemand" },
  it: { fr: 'francese', en: 'inglese', it: 'italiano', es: 'spagnolo', de: 'tedesco' },
  es: { fr: 'francés', en: 'inglés', it: 'italiano', es: 'español', de: 'alemán' },
  de: { fr: 'Französisch', en: 'Englisch', it: 'Italienisch', es: 'Spanisch', de: 'Deutsch' },
};
// The same names as the desktop entry's search keywords.
const LANGUAGE_KEYWORDS = {
  en: LANGUAGE_NAMES.en,
  fr: { fr: 'français', en: 'anglais', it: 'italien', es: 'espagnol', de: 'allemand' },
  it: LANGUAGE_NAMES.it,
  es: LANGUAGE_NAMES.es,
  de: LANGUAGE_NAMES.de,
};

/** The release plan's rows: version and what it adds. */
function releasePlan() {
  const source = readFileSync(join(repo, 'front', 'core', 'release.ts'), 'utf8');
  const table = /releasePlan: readonly ReleaseRow\[\] = (\[[\s\S]*?\n\]);/.exec(source);
  if (!table) throw new Error('front/core/release.ts: the release plan was not found');
  const json = table[1].replace(/'/g, '"').replace(/([{,]\s*)([a-z]+):/g, '$1"$2":').replace(/,(\s*[\]}])/g, '$1');
  return JSON.parse(json);
}

/** The interface and learning languages `version` offers, in the plan's usual order. */
export function offeredLanguages(version) {
  const newer = (a, b) => {
    const pa = a.split('.').map(Number);
    const pb = b.split('.').map(Number);
    for (let i = 0; i < 3; i++) if ((pa[i] ?? 0) !== (pb[i] ?? 0)) return (pa[i] ?? 0) > (pb[i] ?? 0);
    return false;
  };
  const langs = new Set(releasePlan().filter((row) => !newer(row.version, version)).flatMap((row) => row.langs ?? []));
  return LANGUAGE_ORDER.filter((l) => langs.has(l));
}

/** "French and English", "le français et l'anglais"...: the offered languages in `locale`. */
export function languageList(version, locale, conjunction) {
  const names = offeredLanguages(version).map((l) => LANGUAGE_NAMES[locale][l]);
  const word = conjunction ?? { en: 'and', fr: 'et', it: 'e', es: 'y', de: 'und' }[locale];
  if (names.length < 2) return names.join('');
  const last = names[names.length - 1];
  // Spanish writes "e" for "y" before a word sounding "i" ("francés e inglés").
  const join = locale === 'es' && word === 'y' && /^h?i/i.test(last) ? 'e' : word;
  return `${names.slice(0, -1).join(', ')} ${join} ${last}`;
}

/** Fills the language placeholders: @LANGS:<locale>@, and @LANGS:en-or@ ("French or English"). */
function withLanguages(text, version) {
  return text.replace(/@LANGS:([a-z]{2})(-or)?@/g, (_, locale, or) => languageList(version, locale, or ? 'or' : undefined));
}

/** The desktop entry, its search keywords naming only the languages `version` offers. */
export function desktopEntry(version) {
  const offered = new Set(offeredLanguages(version));
  const entry = readFileSync(join(here, `${APP_ID}.desktop`), 'utf8');
  return entry.replace(/^Keywords(?:\[([a-z]{2})\])?=(.*)$/gm, (line, locale = 'en', list) => {
    const names = LANGUAGE_KEYWORDS[locale];
    if (!names) return line;
    const absent = new Set(LANGUAGE_ORDER.filter((l) => !offered.has(l)).map((l) => names[l].toLowerCase()));
    const kept = list.split(';').filter((k) => k && !absent.has(k.toLowerCase()));
    return `Keywords${locale === 'en' && !line.startsWith('Keywords[') ? '' : `[${locale}]`}=${kept.join(';')};`;
  });
}

/** The AppStream metadata of `version`, its releases taken from the notes. */
export function metainfo(version, extraRelease) {
  const releases = readReleases(repo, extraRelease);
  const template = readFileSync(join(here, `${APP_ID}.metainfo.xml.in`), 'utf8');
  return withLanguages(template, version).replace('@RELEASES@', appstreamReleases(releases, sectionLabels(repo), version));
}

/** The manual page of `version`. */
export function manPage(version) {
  return withLanguages(readFileSync(join(here, 'kalemba.1.in'), 'utf8'), version);
}

function iconFiles() {
  const root = join(here, 'icons', 'hicolor');
  return readdirSync(root).flatMap((size) =>
    readdirSync(join(root, size, 'apps')).map((name) => ({ from: join(root, size, 'apps', name), rel: join('hicolor', size, 'apps', name) })),
  );
}

/** `text` cut into lines of at most `width` characters at spaces. */
function wrap(text, width) {
  const lines = [];
  let line = '';
  for (const word of text.split(' ')) {
    if (line && line.length + 1 + word.length > width) {
      lines.push(line);
      line = word;
    } else line = line ? `${line} ${word}` : word;
  }
  if (line) lines.push(line);
  return lines;
}

function put(root, rel, bytes, mode = 0o644) {
  const path = join(root, rel);
  mkdirSync(dirname(path), { recursive: true, mode: 0o755 });
  writeFileSync(path, bytes, { mode });
  chmodSync(path, mode);
}

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', ...options });
  if (r.error) throw new Error(`${cmd}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr || r.stdout}`);
  return r.stdout;
}

/** The package's dependencies, computed from the libraries the executable links. */
function shlibDepends(binary) {
  const work = mkdtempSync(join(tmpdir(), 'kalemba-shlibs-'));
  try {
    mkdirSync(join(work, 'debian'));
    writeFileSync(join(work, 'debian', 'control'), 'Source: kalemba\n\nPackage: kalemba\nArchitecture: amd64\n');
    // Where the package puts it, as dpkg-shlibdeps expects.
    const staged = join(work, 'debian', 'kalemba', 'usr', 'bin', 'kalemba');
    mkdirSync(dirname(staged), { recursive: true });
    copyFileSync(binary, staged);
    const out = run('dpkg-shlibdeps', ['-O', staged], { cwd: work });
    const line = out.split('\n').find((l) => l.startsWith('shlibs:Depends='));
    if (!line) throw new Error(`dpkg-shlibdeps gave no dependencies: ${out}`);
    return line.slice('shlibs:Depends='.length).trim();
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

/** The licence and copyright notice, as the Debian package and the portable archive carry it. */
export function copyright(year) {
  return `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kalemba
Upstream-Contact: ${MAINTAINER}
Source: ${HOMEPAGE}

Files: *
Copyright: ${year} Meltrova
License: proprietary
 All rights reserved. Kalemba may be installed and used free of charge; it may not be
 redistributed in modified form.

Files: whisper.cpp/*
Copyright: 2023-${year} The ggml authors
License: Expat
 Permission is hereby granted, free of charge, to any person obtaining a copy of this software
 and associated documentation files (the "Software"), to deal in the Software without
 restriction, including without limitation the rights to use, copy, modify, merge, publish,
 distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the
 Software is furnished to do so, subject to the following conditions:
 .
 The above copyright notice and this permission notice shall be included in all copies or
 substantial portions of the Software.
 .
 THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING
 BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
 NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM,
 DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.

Files: fonts/*
Copyright: 2017-${year} The Syne Project Authors; 2016-${year} The Inter Project Authors
License: OFL-1.1
 The Syne and Inter fonts built into the program are licensed under the SIL Open Font
 License, Version 1.1.
`;
}

/** The files every install carries beside the executable: desktop entry, metainfo, icons. */
function desktopFiles(version, extraRelease) {
  return {
    desktop: desktopEntry(version),
    metainfo: metainfo(version, extraRelease),
    icons: iconFiles(),
  };
}

/** Builds the Debian package of `binary` into `out`; answers its path. */
export function buildDeb({ binary, version, out, extraRelease }) {
  const stage = mkdtempSync(join(tmpdir(), 'kalemba-deb-'));
  try {
    chmodSync(stage, 0o755);
    const files = desktopFiles(version, extraRelease);
    put(stage, 'usr/bin/kalemba', readFileSync(binary), 0o755);
    put(stage, `usr/share/applications/${APP_ID}.desktop`, files.desktop);
    put(stage, `usr/share/metainfo/${APP_ID}.metainfo.xml`, files.metainfo);
    for (const icon of files.icons) put(stage, join('usr/share/icons', icon.rel), readFileSync(icon.from));
    put(stage, 'usr/share/man/man1/kalemba.1.gz', gzipSync(manPage(version), { level: 9 }));
    const releases = readReleases(repo, extraRelease);
    put(stage, 'usr/share/doc/kalemba/copyright', copyright(releases[0].date.slice(0, 4)));
    const changelog = debianChangelog(releases, sectionLabels(repo), version, MAINTAINER);
    // gzip -n: no name or time in the header, as Debian's policy asks.
    put(stage, 'usr/share/doc/kalemba/changelog.gz', Buffer.from(gzipSync(changelog, { level: 9 })));
    const installedKb = Math.ceil(Number(run('du', ['-sk', '--apparent-size', join(stage, 'usr')]).split('\t')[0]));
    const control = [
      'Package: kalemba',
      `Version: ${version}`,
      'Architecture: amd64',
      `Maintainer: ${MAINTAINER}`,
      `Installed-Size: ${installedKb}`,
      // Beside the libraries it links: the emoji of the interface (icons, counters, the
      // listening game's button) need a colour emoji font, and HTTPS downloads need the
      // certificate authorities.
      `Depends: ${shlibDepends(binary)}, fonts-noto-color-emoji, ca-certificates`,
      'Section: education',
      'Priority: optional',
      `Homepage: ${HOMEPAGE}`,
      'Description: learn languages by playing short games',
      ...wrap(`Kalemba teaches ${languageList(version, 'en')} through short games: flash cards with spaced repetition, `
        + 'a matching game, sentences to translate and a listening game. A daily goal, a day streak and a progress '
        + 'page follow the learner. Everything the learner does stays on the computer.', 78).map((l) => ` ${l}`),
      '',
    ].join('\n');
    put(stage, 'DEBIAN/control', control);
    // dpkg --verify and debsums read the installed files' digests from here.
    const sums = run('find', ['usr', '-type', 'f'], { cwd: stage }).split('\n').filter(Boolean).sort()
      .map((rel) => `${createHash('md5').update(readFileSync(join(stage, rel))).digest('hex')}  ${rel}`);
    put(stage, 'DEBIAN/md5sums', `${sums.join('\n')}\n`);
    mkdirSync(out, { recursive: true });
    const target = join(out, debName(version));
    const temp = `${target}.tmp-${process.pid}`;
    try {
      // Timestamps clamped to the executable's, so the same executable gives the same package.
      const epoch = String(Math.floor(statSync(binary).mtimeMs / 1000));
      run('dpkg-deb', ['--root-owner-group', '-Zxz', '--build', stage, temp], { env: { ...process.env, SOURCE_DATE_EPOCH: epoch } });
      renameSync(temp, target);
    } finally {
      rmSync(temp, { force: true });
    }
    return target;
  } finally {
    rmSync(stage, { recursive: true, force: true });
  }
}

/** Builds the portable archive of `binary` into `out`; answers its path. */
export function buildTar({ binary, version, out, extraRelease }) {
  const stage = mkdtempSync(join(tmpdir(), 'kalemba-tar-'));
  try {
    const top = `kalemba-${version}`;
    const root = join(stage, top);
    const files = desktopFiles(version, extraRelease);
    put(root, 'kalemba', readFileSync(binary), 0o755);
    put(root, `${APP_ID}.desktop`, files.desktop);
    put(root, `${APP_ID}.metainfo.xml`, files.metainfo);
    for (const icon of files.icons) put(root, join('icons', icon.rel), readFileSync(icon.from));
    for (const script of ['add-to-menu.sh', 'remove-from-menu.sh']) put(root, script, readFileSync(join(here, 'portable', script)), 0o755);
    put(root, 'COPYRIGHT', copyright(readReleases(repo, extraRelease)[0].date.slice(0, 4)));
    mkdirSync(out, { recursive: true });
    const target = join(out, tarName(version));
    const temp = `${target}.tmp-${process.pid}`;
    try {
      const mtime = Math.floor(statSync(binary).mtimeMs / 1000);
      run('tar', ['--sort=name', '--owner=0', '--group=0', '--numeric-owner', `--mtime=@${mtime}`, '-czf', temp, '-C', stage, top], { env: { ...process.env, GZIP: '-n' } });
      renameSync(temp, target);
    } finally {
      rmSync(temp, { force: true });
    }
    return target;
  } finally {
    rmSync(stage, { recursive: true, force: true });
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const { values } = parseArgs({
      options: {
        build: { type: 'string', default: join(repo, 'build') },
        binary: { type: 'string' },
        version: { type: 'string' },
        out: { type: 'string' },
        deb: { type: 'boolean', default: false },
        tar: { type: 'boolean', default: false },
      },
    });
    const buildDir = resolve(values.build);
    const binary = resolve(values.binary ?? join(buildDir, 'kalemba'));
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build it first`);
    const version = values.version ?? buildVersion(buildDir);
    if (!isVersion(version)) throw new Error(`not a version: ${version}`);
    const out = resolve(values.out ?? join(buildDir, 'packages'));
    const both = !values.deb && !values.tar;
    if (values.deb || both) console.log(buildDeb({ binary, version, out }));
    if (values.tar || both) console.log(buildTar({ binary, version, out }));
  } catch (error) {
    console.error(`package: ${error.message}`);
    process.exit(1);
  }
}

