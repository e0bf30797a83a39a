// A backup file of learner values written from outside the page, to the documented form: the
// fields' canonical JSON (names sorted, no white space) hashed with SHA-256. The page must
// accept it as one of its own.
import { createHash } from 'node:crypto';

function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    return `{${Object.keys(value).sort().map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

export function backupFile(data, { app = '1.0.0', createdAt = new Date().toISOString() } = {}) {
  const fields = { format: 'kalemba-backup', version: 1, app, createdAt, data };
  const sha256 = createHash('sha256').update(canonical(fields), 'utf8').digest('hex');
  return `${JSON.stringify({ ...fields, sha256 }, null, 2)}\n`;
}

/** A page script that hands `text` to the settings page's backup file input as a chosen file. */
export const chooseBackupScript = `
  const input = document.querySelector('[data-test=backup-file-input]');
  const files = new DataTransfer();
  files.items.add(new File([arguments[0]], 'kalemba-backup.json', { type: 'application/json' }));
  input.files = files.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  return null;`;
