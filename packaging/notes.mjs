// The release notes shipped with the application (content/notes/<version>/<language>.md), read
// once for every place that shows them outside the program: the AppStream releases, the Debian
// changelog and the update answer.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

export const LANGS = ['fr', 'en', 'it', 'es', 'de'];
const LABEL_KEYS = { Ajouté: 'notes.added', Modifié: 'notes.changed', Corrigé: 'notes.fixed', Supprimé: 'notes.removed' };

/** Compares dotted versions piece by piece; a missing piece counts as 0. */
export function compareVersions(a, b) {
  const pa = a.split('.').map(Number);
  const pb = b.split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

export const isVersion = (v) => typeof v === 'string' && /^\d+(\.\d+){0,3}$/.test(v);

/** Sections of a notes text, read the way the application's notes view reads them. */
export function parseNotes(text) {
  const sections = [];
  for (const raw of text.split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    if (line === '') continue;
    if (line.startsWith('## ')) {
      sections.push({ title: line.slice(3).trim(), items: [] });
      continue;
    }
    if (sections.length === 0) sections.push({ title: null, items: [] });
    sections.at(-1).items.push(line.replace(/^[-*]\s*/, ''));
  }
  return sections;
}

/** The date of a version's notes: the last commit that touched them, else today (UTC). */
function notesDate(repo, dir) {
  try {
    const d = execFileSync('git', ['-C', repo, 'log', '-1', '--format=%cs', '--', dir], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
    if (/^\d{4}-\d{2}-\d{2}$/.test(d)) return d;
  } catch {
    /* not a checkout */
  }
  return new Date().toISOString().slice(0, 10);
}

/**
 * Every version that has notes, newest first: {version, date, texts: {lang: text}}. `extra`
 * adds one more version from a given text (a release whose notes are not in content/ yet).
 */
export function readReleases(repo, extra) {
  const root = join(repo, 'content', 'notes');
  const releases = [];
  for (const version of existsSync(root) ? readdirSync(root) : []) {
    if (!isVersion(version)) continue;
    const texts = {};
    for (const lang of LANGS) {
      const file = join(root, version, `${lang}.md`);
      if (existsSync(file)) texts[lang] = readFileSync(file, 'utf8');
    }
    if (!texts.fr) throw new Error(`content/notes/${version}/fr.md is missing`);
    releases.push({ version, date: notesDate(repo, join(root, version)), texts });
  }
  if (extra && !releases.some((r) => r.version === extra.version)) releases.push(extra);
  return releases.sort((a, b) => compareVersions(b.version, a.version));
}

/** The section labels of each interface language ("Ajouté" → "Added" in English). */
export function sectionLabels(repo) {
  const labels = {};
  for (const lang of LANGS) {
    const messages = JSON.parse(readFileSync(join(repo, 'content', 'i18n', `${lang}.json`), 'utf8'));
    labels[lang] = Object.fromEntries(Object.entries(LABEL_KEYS).map(([title, key]) => [title, messages[key] ?? title]));
  }
  return labels;
}

const xml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/**
 * The AppStream <releases> element: the English notes untranslated, the other languages as
 * translations of each paragraph and item. Only versions up to `upTo` are listed.
 */
export function appstreamReleases(releases, labels, upTo) {
  const out = ['<releases>'];
  for (const r of releases.filter((x) => compareVersions(x.version, upTo) <= 0)) {
    const parsed = Object.fromEntries(Object.entries(r.texts).map(([lang, text]) => [lang, parseNotes(text)]));
    const base = parsed.en ?? parsed.fr;
    out.push(`    <release version="${r.version}" date="${r.date}">`, '      <description>');
    base.forEach((section, i) => {
      const title = (lang) => {
        const t = parsed[lang]?.[i]?.title;
        return t ? (labels[lang]?.[t] ?? t) : null;
      };
      if (section.title) {
        out.push(`        <p>${xml(title(parsed.en ? 'en' : 'fr'))}</p>`);
        for (const lang of LANGS) if (lang !== 'en' && parsed.en && title(lang)) out.push(`        <p xml:lang="${lang}">${xml(title(lang))}</p>`);
      }
      out.push('        <ul>');
      section.items.forEach((item, j) => {
        out.push(`          <li>${xml(item)}</li>`);
        for (const lang of LANGS) {
          const translated = parsed[lang]?.[i]?.items[j];
          if (lang !== 'en' && parsed.en && translated) out.push(`          <li xml:lang="${lang}">${xml(translated)}</li>`);
        }
      });
      out.push('        </ul>');
    });
    out.push('      </description>', '    </release>');
  }
  out.push('  </releases>');
  return out.join('\n');
}

/** Breaks `text` into lines of at most `width` characters, the first one led by `lead`. */
function wrap(text, lead, width) {
  const lines = [];
  let line = lead;
  for (const word of text.split(/\s+/)) {
    if (line.trim() !== lead.trim() && line.length + 1 + word.length > width) {
      lines.push(line);
      line = ' '.repeat(lead.length) + word;
    } else line += (line.trim() === lead.trim() ? '' : ' ') + word;
  }
  lines.push(line);
  return lines;
}

/** The Debian changelog of the package: one entry per version up to `upTo`, in English. */
export function debianChangelog(releases, labels, upTo, maintainer) {
  const entries = [];
  for (const r of releases.filter((x) => compareVersions(x.version, upTo) <= 0)) {
    const lang = r.texts.en ? 'en' : 'fr';
    const lines = [];
    for (const section of parseNotes(r.texts[lang])) {
      if (section.title) lines.push(`  * ${labels[lang][section.title] ?? section.title}:`);
      for (const item of section.items) lines.push(...wrap(item, section.title ? '    - ' : '  * ', 78));
    }
    const date = new Date(`${r.date}T12:00:00Z`).toUTCString().replace('GMT', '+0000');
    entries.push(`kalemba (${r.version}) stable; urgency=medium\n\n${lines.join('\n')}\n\n -- ${maintainer}  ${date}\n`);
  }
  return entries.join('\n');
}
