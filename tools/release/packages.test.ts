// @vitest-environment node
// What the Debian package and the portable archive declare and carry, built around a small
// stand-in executable: the dependencies a minimal system lacks, the languages the version
// really offers, the licence notice, the window class, and the menu script under CDPATH.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
// @ts-expect-error: a plain Node module without type declarations
import { buildDeb, buildTar, desktopEntry, languageList, metainfo } from '../../packaging/package.mjs';

const work = mkdtempSync(join(tmpdir(), 'kalemba-packages-test-'));
const sh = (cmd: string, args: string[], options = {}) => {
  const r = spawnSync(cmd, args, { encoding: 'utf8', ...options });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
};
let deb = '';
let unpacked = '';
let portable = '';

beforeAll(() => {
  const binary = join(work, 'kalemba');
  copyFileSync('/bin/true', binary); // any dynamically linked executable
  deb = buildDeb({ binary, version: '1.0.0', out: join(work, 'out') });
  unpacked = join(work, 'deb');
  sh('dpkg-deb', ['-x', deb, unpacked]);
  const archive = buildTar({ binary, version: '1.0.0', out: join(work, 'out') });
  mkdirSync(join(work, 'tar'));
  sh('tar', ['-xzf', archive, '-C', join(work, 'tar')]);
  portable = join(work, 'tar', 'kalemba-1.0.0');
}, 60000);
afterAll(() => rmSync(work, { recursive: true, force: true }));

describe('packages', () => {
  it('the Debian package declares the emoji font and the certificate authorities', () => {
    const depends = /^Depends: (.*)$/m.exec(sh('dpkg-deb', ['-f', deb]))?.[1] ?? '';
    const names = depends.split(',').map((d) => d.trim().split(' ')[0]);
    expect(names).toEqual(expect.arrayContaining(['libc6', 'fonts-noto-color-emoji', 'ca-certificates']));
  });

  it('1.0.0 says it offers French and English, in the package, AppStream, the man page and the menu', () => {
    const control = sh('dpkg-deb', ['-f', deb]);
    const man = gunzipSync(readFileSync(join(unpacked, 'usr/share/man/man1/kalemba.1.gz'))).toString();
    const appstream = readFileSync(join(unpacked, 'usr/share/metainfo/be.meltrova.kalemba.metainfo.xml'), 'utf8');
    const desktop = readFileSync(join(unpacked, 'usr/share/applications/be.meltrova.kalemba.desktop'), 'utf8');
    expect(control).toMatch(/Kalemba teaches French and English through/);
    expect(man).toMatch(/to learn French or English\./);
    expect(appstream).toContain('<p>Kalemba teaches French and English through');
    expect(appstream).toContain("<p xml:lang=\"fr\">Kalemba fait apprendre le français et l'anglais par");
    expect(appstream).toContain('<p xml:lang="es">Kalemba enseña francés e inglés con');
    expect(desktop).toMatch(/^Keywords=language;vocabulary;French;English;$/m);
    expect(desktop).toMatch(/^Keywords\[de\]=Sprache;Wortschatz;Französisch;Englisch;$/m);
    for (const text of [control, man, appstream, desktop]) {
      expect(text).not.toMatch(/Italian|Spanish|German|italien|espagnol|allemand|tedesco|alemán|Deutsch/);
    }
  });

  it('a later version names the languages it adds', () => {
    expect(languageList('1.2.0', 'en')).toBe('French, English and Italian');
    expect(languageList('1.6.0', 'es')).toBe('francés, inglés, italiano, español y alemán');
    expect(metainfo('1.6.0')).toContain('Kalemba lehrt Französisch, Englisch, Italienisch, Spanisch und Deutsch mit');
    expect(desktopEntry('1.6.0')).toMatch(/^Keywords\[fr\]=langue;vocabulaire;français;anglais;italien;espagnol;allemand;$/m);
  });

  it('the menu entry names the window\'s class', () => {
    const desktop = readFileSync(join(portable, 'be.meltrova.kalemba.desktop'), 'utf8');
    expect(desktop).toMatch(/^StartupWMClass=be\.meltrova\.kalemba$/m);
  });

  it('the portable archive carries the licence and copyright notice', () => {
    const notice = readFileSync(join(portable, 'COPYRIGHT'), 'utf8');
    expect(notice).toBe(readFileSync(join(unpacked, 'usr/share/doc/kalemba/copyright'), 'utf8'));
    expect(notice).toMatch(/^Copyright: \d{4} Meltrova$/m);
    expect(notice).toContain('License: Expat');
  });

  it('add-to-menu.sh puts this copy in the menu with CDPATH set', () => {
    const home = join(work, 'home');
    const decoy = join(work, 'decoy');
    mkdirSync(join(decoy, 'kalemba-1.0.0'), { recursive: true });
    // Started by a relative path that CDPATH also finds elsewhere.
    const r = spawnSync('sh', ['kalemba-1.0.0/add-to-menu.sh'], {
      cwd: join(work, 'tar'),
      encoding: 'utf8',
      env: { PATH: process.env.PATH, HOME: home, CDPATH: decoy },
    });
    expect(r.stderr).toBe('');
    expect(r.status).toBe(0);
    const entry = readFileSync(join(home, '.local/share/applications/be.meltrova.kalemba.desktop'), 'utf8');
    expect(entry).toMatch(new RegExp(`^Exec="${portable.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/kalemba"$`, 'm'));
  });
});
