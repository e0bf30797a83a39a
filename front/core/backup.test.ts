import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  backupChecksum,
  canonicalJson,
  createBackup,
  learnerData,
  maxBackupBytes,
  readBackup,
  replaceLearnerData,
  restoreBackup,
  type BackupFile,
} from './backup';

const NOW = new Date('2026-12-15T10:00:00.000Z');
const progress = {
  xp: 340,
  streak: 2,
  bestStreak: 4,
  lastDay: '2026-12-15',
  xpByDay: { '2026-12-15': 40 },
  words: { 'en:bases.hello': { box: 2, due: 1, seen: 3, correct: 2 }, 'it:bases.hello': { box: 1, due: 1, seen: 1, correct: 1 } },
  sessions: [],
  later: { field: 'kept' },
};
const lists = [
  { id: 'l1', name: 'Voyage', langA: 'fr', langB: 'en', words: [{ id: 'r1', a: 'gare', b: 'station' }], sentences: [], updatedAt: 5 },
  { id: 'l2', name: 'Été', langA: 'it', langB: 'de', words: [], sentences: [], updatedAt: 6 },
];
const data: Record<string, string> = {
  'kalemba.native': 'fr',
  'kalemba.target': 'en',
  'kalemba.rate': '1.15',
  'kalemba.progress': JSON.stringify(progress),
  'kalemba.lists': JSON.stringify(lists),
  'kalemba.placement': '{"start":"A2","skipped":["bases"],"at":7}',
  'kalemba.theme.dictee': 'maison',
  'kalemba.future.thing': ' raw text, "quoted" \u00e9\u2028 ',
};

async function file(): Promise<string> {
  return createBackup(data, '1.11.0', NOW);
}

/** A whole file with its fields changed and its checksum left as it was. */
async function edited(change: (fields: BackupFile) => void): Promise<string> {
  const fields = JSON.parse(await file()) as BackupFile;
  change(fields);
  return JSON.stringify(fields);
}

describe('a backup file', () => {
  it('reads back every value as stored, with what it holds', async () => {
    const text = await file();
    const read = await readBackup(text);
    expect(read.ok).toBe(true);
    if (!read.ok) return;
    expect(read.backup.data).toEqual(data);
    expect(read.backup.version).toBe(1);
    expect(read.summary).toEqual({ createdAt: '2026-12-15T10:00:00.000Z', app: '1.11.0', lists: 2, wordsPractised: 2, xp: 340 });
    // Laid out otherwise (fields reordered, no indentation), it is the same backup.
    const { sha256, ...rest } = JSON.parse(text) as BackupFile;
    const reordered = JSON.stringify({ sha256, data: rest.data, createdAt: rest.createdAt, version: 1, app: '1.11.0', format: rest.format });
    expect((await readBackup(reordered)).ok).toBe(true);
  });

  it('has a checksum over the canonical form of its fields: sorted names, no white space, UTF-8', async () => {
    const fields = { version: 1, format: 'kalemba-backup', data: { 'kalemba.b': 'é', 'kalemba.a': '1' }, app: '1.0.0' };
    const canonical = '{"app":"1.0.0","data":{"kalemba.a":"1","kalemba.b":"é"},"format":"kalemba-backup","version":1}';
    expect(canonicalJson(fields)).toBe(canonical);
    expect(await backupChecksum({ ...fields, sha256: 'ignored' })).toBe(createHash('sha256').update(canonical, 'utf8').digest('hex'));
  });

  it('holds nothing to preview when progress and lists are unreadable, and still imports', async () => {
    const text = await createBackup({ 'kalemba.progress': '{not json', 'kalemba.lists': '"x"' }, '1.0.0', NOW);
    const read = await readBackup(text);
    expect(read.ok && read.summary).toMatchObject({ lists: 0, wordsPractised: 0, xp: 0 });
  });
});

describe('a file that cannot be imported says why', () => {
  it.each([
    ['cut inside a value', (t: string) => t.slice(0, Math.floor(t.length / 2)), 'truncated'],
    ['cut before the checksum', (t: string) => t.slice(0, t.indexOf('"sha256"')), 'truncated'],
    ['cut before the last brace', (t: string) => t.trimEnd().slice(0, -1), 'truncated'],
    ['empty', () => '', 'malformed'],
    ['a CSV list', () => 'fr;en\nchat;cat\n', 'malformed'],
    ['JSON of another kind', () => '[{"format":"kalemba-backup"}]', 'malformed'],
    ['JSON with a stray comma', (t: string) => t.replace('"version": 1,', '"version": 1,,'), 'malformed'],
    ['another format', (t: string) => t.replace('"kalemba-backup"', '"other-backup"'), 'malformed'],
    ['too large', () => ' '.repeat(maxBackupBytes + 1), 'tooLarge'],
  ])('%s', async (_, make, problem) => {
    expect(await readBackup(make(await file()))).toEqual({ ok: false, problem });
  });

  it.each([
    ['a value changed', (f: BackupFile) => (f.data['kalemba.rate'] = '1.2'), 'tampered'],
    ['a value added', (f: BackupFile) => (f.data['kalemba.sound'] = 'false'), 'tampered'],
    ['a value removed', (f: BackupFile) => delete f.data['kalemba.lists'], 'tampered'],
    ['its date changed', (f: BackupFile) => (f.createdAt = '2027-01-01T00:00:00.000Z'), 'tampered'],
    ['a newer format, laid out otherwise', (f: BackupFile) => Object.assign(f, { version: 2, data: [1], sha256: 0 }), 'newer'],
    ['a version that is no number', (f: BackupFile) => Object.assign(f, { version: '1' }), 'malformed'],
    ['a key outside the learner data', (f: BackupFile) => (f.data['other.key'] = 'x'), 'malformed'],
    ['a value that is not text', (f: BackupFile) => Object.assign(f.data, { 'kalemba.goal': 50 }), 'malformed'],
    ['no checksum', (f: BackupFile) => Object.assign(f, { sha256: undefined }), 'malformed'],
    ['no date', (f: BackupFile) => Object.assign(f, { createdAt: 'yesterday' }), 'malformed'],
  ])('%s', async (_, change, problem) => {
    expect(await readBackup(await edited(change))).toEqual({ ok: false, problem });
  });
});

describe('replacing the learner data', () => {
  beforeEach(() => localStorage.clear());

  it('makes the learner values exactly those of the backup and leaves other keys alone', () => {
    localStorage.setItem('kalemba.sound', 'false');
    localStorage.setItem('kalemba.native', 'en');
    localStorage.setItem('other.app', 'mine');
    replaceLearnerData(localStorage, data);
    expect(learnerData(localStorage)).toEqual(data);
    expect(localStorage.getItem('kalemba.sound')).toBeNull();
    expect(localStorage.getItem('other.app')).toBe('mine');
  });

  it('puts everything back when a write fails half-way', () => {
    // A storage that fills up at its fourth write.
    const values = new Map<string, string>();
    let writes = 0;
    const storage = {
      get length() {
        return values.size;
      },
      key: (i: number) => [...values.keys()][i] ?? null,
      getItem: (key: string) => values.get(key) ?? null,
      setItem(key: string, value: string) {
        if (++writes === 4) throw new DOMException('full', 'QuotaExceededError');
        values.set(key, value);
      },
      removeItem: (key: string) => void values.delete(key),
      clear: () => values.clear(),
    } as Storage;
    const before = { 'kalemba.native': 'en', 'kalemba.sound': 'false', 'kalemba.progress': '{"xp":5}' };
    for (const [k, v] of Object.entries(before)) values.set(k, v);
    expect(() => replaceLearnerData(storage, data)).toThrow('full');
    expect(learnerData(storage)).toEqual(before);
    expect(writes).toBeGreaterThan(4); // the values as they were were written back
  });
});

describe('restoring a backup', () => {
  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem('kalemba.native', 'en');
    localStorage.setItem('kalemba.progress', '{"xp":5}');
  });
  afterEach(() => {
    delete window.__KALEMBA__;
    vi.restoreAllMocks();
  });

  function hostWith(keep: (args: Record<string, unknown>) => Promise<unknown>) {
    const calls: Array<{ name: string; args?: Record<string, unknown> }> = [];
    window.__KALEMBA__ = {
      host: true,
      invoke: () => Promise.reject('unknown'),
      service: (name, args) => {
        calls.push({ name, args });
        return name === 'backup.keep' ? keep(args ?? {}) : Promise.reject('unknown');
      },
      Channel: class {} as never,
    };
    return calls;
  }

  it('keeps the data as it was in the host first, then replaces it', async () => {
    const calls = hostWith(() => Promise.resolve('kalemba-backup-20261215-100000-000.json'));
    const read = await readBackup(await file());
    if (!read.ok) throw new Error(read.problem);
    expect(await restoreBackup(localStorage, read.backup, '1.0.0', NOW)).toBe('restored');
    expect(learnerData(localStorage)).toEqual(data);
    expect(calls.map((c) => c.name)).toEqual(['backup.keep']);
    const kept = await readBackup(calls[0].args?.contents as string);
    expect(kept.ok && kept.backup.data).toEqual({ 'kalemba.native': 'en', 'kalemba.progress': '{"xp":5}' });
  });

  it('replaces nothing when the host cannot keep the data as it was', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    hostWith(() => Promise.reject('disk: No space left on device'));
    const read = await readBackup(await file());
    if (!read.ok) throw new Error(read.problem);
    expect(await restoreBackup(localStorage, read.backup, '1.0.0', NOW)).toBe('keepFailed');
    expect(learnerData(localStorage)).toEqual({ 'kalemba.native': 'en', 'kalemba.progress': '{"xp":5}' });
  });
});
