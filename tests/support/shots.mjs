// Screenshots taken while tests play, refreshed only when KALEMBA_SCREENSHOTS is set, saved
// into docs/screenshots/ with a reduced palette when ImageMagick is at hand.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const screenshotFolder = join(import.meta.dirname, '..', '..', 'docs', 'screenshots');

export function saveShot(png, name) {
  if (!process.env.KALEMBA_SCREENSHOTS) return;
  mkdirSync(screenshotFolder, { recursive: true });
  const path = join(screenshotFolder, name);
  const small = spawnSync('convert', ['png:-', '+dither', '-colors', '128', `PNG8:${path}`], { input: png });
  if (small.status !== 0) writeFileSync(path, png);
}
