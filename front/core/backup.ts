// A backup of all the learner data: every "kalemba." value of the local storage exactly as it
// is stored (settings, progress, lists, placement, reminder, the games' choices, and values
// this copy does not know), in one JSON file with a format version and a SHA-256 checksum.
// Reading a file checks it whole before anything is replaced; replacing is all or nothing,
// after the data as it was has been kept by the host in its data folder.
import { isHost, service } from './host';

export const backupFormat = 'kalemba-backup';
/** The format this copy writes; files of a higher version are refused. */
export const backupVersion = 1;
/** Larger files are refused before they are read. */
export const maxBackupBytes = 20 * 1024 * 1024;
const learnerPrefix = 'kalemba.';

/** A backup file's fields, as written. */
export interface BackupFile {
  format: string;
  version: number;
  /** The application version that wrote it. */
  app: string;
  /** When it was made, ISO 8601 in UTC. */
  createdAt: string;
  /** Storage key → stored text. */
  data: Record<string, string>;
  /** SHA-256 in lower-case hex of the canonical form of every other field. */
  sha256: string;
}

/** What a backup holds, shown before it replaces anything. */
export interface BackupSummary {
  createdAt: string;
  app: string;
  /** Custom lists. */
  lists: number;
  /** Words and sentences with a review record. */
  wordsPractised: number;
  xp: number;
}

/** Why a file cannot be imported. */
export type BackupProblem = 'malformed' | 'truncated' | 'newer' | 'tampered' | 'tooLarge';

export type BackupReading =
  | { ok: true; backup: BackupFile; summary: BackupSummary }
  | { ok: false; problem: BackupProblem };

/** Every learner value of `storage` ("kalemba." keys), as stored. */
export function learnerData(storage: Storage): Record<string, string> {
  const data: Record<string, string> = {};
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key === null || !key.startsWith(learnerPrefix)) continue;
    const value = storage.getItem(key);
    if (value !== null) data[key] = value;
  }
  return data;
}

/**
 * The canonical text of a JSON value that the checksum covers: object fields sorted by name
 * (UTF-16 code-unit order), no white space, texts and numbers as JSON.stringify writes them.
 */
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const fields = Object.keys(value as object)
      .sort()
      .map((name) => `${JSON.stringify(name)}:${canonicalJson((value as Record<string, unknown>)[name])}`);
    return `{${fields.join(',')}}`;
  }
  return JSON.stringify(value);
}

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The checksum of a backup: SHA-256 of the canonical UTF-8 text of every field but `sha256`. */
export function backupChecksum(fields: Record<string, unknown>): Promise<string> {
  const { sha256: _ignored, ...covered } = fields;
  return sha256Hex(canonicalJson(covered));
}

/** The text of a backup file of `data`, made by application version `app` at `now`. */
export async function createBackup(data: Record<string, string>, app: string, now: Date): Promise<string> {
  const sorted: Record<string, string> = {};
  for (const key of Object.keys(data).sort()) sorted[key] = data[key];
  const fields = { format: backupFormat, version: backupVersion, app, createdAt: now.toISOString(), data: sorted };
  const file: BackupFile = { ...fields, sha256: await backupChecksum(fields) };
  return `${JSON.stringify(file, null, 2)}\n`;
}

/** A file name for a backup made on the local day of `now`: "kalemba-backup-2026-12-15.json". */
export function backupFileName(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `kalemba-backup-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.json`;
}

/**
 * Whether a text that does not parse looks like a backup file cut short: it names the format
 * and ends inside a text or before every object and array it opened is closed.
 */
export function looksCutShort(text: string): boolean {
  if (!text.trimStart().startsWith('{') || !text.includes(`"${backupFormat}"`)) return false;
  let depth = 0;
  let inText = false;
  let escaped = false;
  for (const c of text) {
    if (inText) {
      if (escaped) escaped = false;
      else if (c === '\\') escaped = true;
      else if (c === '"') inText = false;
    } else if (c === '"') inText = true;
    else if (c === '{' || c === '[') depth++;
    else if (c === '}' || c === ']') depth--;
  }
  return inText || depth > 0;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

function parsed(text: string | undefined): unknown {
  if (text === undefined) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** What the stored progress and lists of a backup hold; values it cannot read count as none. */
export function summarize(backup: BackupFile): BackupSummary {
  const progress = parsed(backup.data['kalemba.progress']);
  const lists = parsed(backup.data['kalemba.lists']);
  const words = isRecord(progress) && isRecord(progress.words) ? Object.keys(progress.words).length : 0;
  const xp = isRecord(progress) && typeof progress.xp === 'number' && Number.isFinite(progress.xp) ? progress.xp : 0;
  return {
    createdAt: backup.createdAt,
    app: backup.app,
    lists: Array.isArray(lists) ? lists.length : 0,
    wordsPractised: words,
    xp,
  };
}

/**
 * Reads a backup file and checks it whole: its shape, its format version and its checksum.
 * Never throws; a file that cannot be imported gives the reason.
 */
export async function readBackup(text: string): Promise<BackupReading> {
  if (text.length > maxBackupBytes) return { ok: false, problem: 'tooLarge' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, problem: looksCutShort(text) ? 'truncated' : 'malformed' };
  }
  if (!isRecord(value) || value.format !== backupFormat) return { ok: false, problem: 'malformed' };
  const { version } = value;
  if (typeof version !== 'number' || !Number.isInteger(version) || version < 1) return { ok: false, problem: 'malformed' };
  // A later format may be laid out otherwise: its other fields are not judged.
  if (version > backupVersion) return { ok: false, problem: 'newer' };
  const { app, createdAt, data, sha256 } = value;
  if (typeof app !== 'string' || typeof createdAt !== 'string' || Number.isNaN(Date.parse(createdAt))) {
    return { ok: false, problem: 'malformed' };
  }
  if (typeof sha256 !== 'string' || !/^[0-9a-f]{64}$/.test(sha256) || !isRecord(data)) {
    return { ok: false, problem: 'malformed' };
  }
  for (const [key, stored] of Object.entries(data)) {
    if (!key.startsWith(learnerPrefix) || typeof stored !== 'string') return { ok: false, problem: 'malformed' };
  }
  if ((await backupChecksum(value)) !== sha256) return { ok: false, problem: 'tampered' };
  const backup = value as unknown as BackupFile;
  return { ok: true, backup, summary: summarize(backup) };
}

/**
 * Makes the learner values of `storage` exactly `data`: values it lacks are removed, the others
 * written as they are. All or nothing: when a write fails (storage full), the values as they
 * were are put back and the error is thrown again.
 */
export function replaceLearnerData(storage: Storage, data: Record<string, string>): void {
  const before = learnerData(storage);
  try {
    for (const key of Object.keys(before)) if (!Object.hasOwn(data, key)) storage.removeItem(key);
    for (const [key, value] of Object.entries(data)) storage.setItem(key, value);
  } catch (error) {
    for (const key of Object.keys(learnerData(storage))) if (!Object.hasOwn(before, key)) storage.removeItem(key);
    for (const [key, value] of Object.entries(before)) storage.setItem(key, value);
    throw error;
  }
}

export type SaveOutcome = 'saved' | 'cancelled' | 'error';

/**
 * Saves a backup file: through the host's save dialog (offering JSON files) inside the host,
 * as a download in a plain browser. Never rejects.
 */
export async function saveBackupFile(name: string, text: string): Promise<SaveOutcome> {
  try {
    if (!isHost()) {
      const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.style.display = 'none';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
      return 'saved';
    }
    const path = await service<string | null>('dialog.save', { defaultName: name, filter: 'json' });
    if (!path) return 'cancelled';
    await service('fs.write_text_file', { path, contents: text });
    return 'saved';
  } catch (error) {
    console.error('[kalemba] enregistrement de la sauvegarde impossible', error);
    return 'error';
  }
}

export type ImportOutcome = 'restored' | 'keepFailed' | 'writeFailed';

/**
 * Replaces the learner data of `storage` with a backup's. Inside the host the data as it was
 * is first kept as an automatic backup in the data folder; when that fails nothing is replaced.
 * A plain browser has no data folder and replaces at once.
 */
export async function restoreBackup(storage: Storage, backup: BackupFile, app: string, now: Date): Promise<ImportOutcome> {
  const current = learnerData(storage);
  if (isHost()) {
    try {
      await service('backup.keep', { contents: await createBackup(current, app, now) });
    } catch (error) {
      console.error('[kalemba] sauvegarde automatique impossible', error);
      return 'keepFailed';
    }
  }
  try {
    replaceLearnerData(storage, backup.data);
    return 'restored';
  } catch (error) {
    console.error('[kalemba] restauration de la sauvegarde impossible', error);
    return 'writeFailed';
  }
}
