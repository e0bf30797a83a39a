// The development resource server (tools/devserver/devserver.mjs), driven from app tests.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';

const repo = join(import.meta.dirname, '..', '..');
const script = join(repo, 'tools', 'devserver', 'devserver.mjs');

/** Where the server keeps its files, and its catalogue. */
export const devserverDir = process.env.KALEMBA_DEVSERVER_DIR ?? join(repo, 'build', 'devserver');
export const devserverCatalog = join(devserverDir, 'www', 'catalog.json');

/** Runs one devserver command (prepare, start, stop, status) and returns what it printed. */
export function devserver(...args) {
  const r = spawnSync(process.execPath, [script, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  if (r.status !== 0) throw new Error(`devserver ${args[0]} failed: ${r.stdout}`);
  return r.stdout;
}
