#!/usr/bin/env node
// A start of the real application as the screen shows it: frames every 100 ms from the
// window's first frame, into docs/screenshots/start-000ms.png, start-100ms.png, ... (PNG8, half
// size). The shipped build (kalemba, not the test build) starts with fresh data folders on a
// virtual display of the window's size. Prints, per frame, its share of light pixels (an
// unpainted light window is nearly all light; the complete splash has a few: the mascot's
// bubble, the tagline) and whether the splash's mascot is drawn.
// Usage: node tools/start-frames.mjs   (FRAMES=20; KALEMBA_BUILD_DIR names the build folder)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { MASCOT_POINT, PAGE_POINT, startScreen, WIDTH } from './bench/screen.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const exe = join(process.env.KALEMBA_BUILD_DIR ?? join(repo, 'build'), 'kalemba');
const frames = Number(process.env.FRAMES ?? 20);
const out = join(repo, 'docs', 'screenshots');
const probe = join(tmpdir(), 'kalemba-first-paint');
execFileSync('cc', ['-O2', '-o', probe, join(repo, 'tools/bench/first-paint.c'), '-lX11']);

const work = mkdtempSync(join(tmpdir(), 'kalemba-frames-'));
const raw = join(work, 'raw');
mkdirSync(raw);
const screen = await startScreen();
let result;
try {
  const env = { ...process.env, DISPLAY: screen.display, XDG_DATA_HOME: join(work, 'data'), XDG_CACHE_HOME: join(work, 'cache'),
    XDG_CONFIG_HOME: join(work, 'config') };
  delete env.WAYLAND_DISPLAY;
  result = spawnSync(probe, ['60000', String(frames), raw, '100', PAGE_POINT, MASCOT_POINT, '--', exe], { env, encoding: 'utf8' });
} finally {
  screen.stop();
}
console.log(result.stdout.trim());

/** The RGB bytes of a binary PPM file. */
function pixels(file) {
  const data = readFileSync(file);
  let offset = 0;
  for (let fields = 0; fields < 4; ) { // "P6", width, height, maximum, each followed by white space
    while (/\s/.test(String.fromCharCode(data[offset]))) offset++;
    while (!/\s/.test(String.fromCharCode(data[offset]))) offset++;
    fields++;
  }
  return data.subarray(offset + 1);
}
const [mx, my, mascotColour] = MASCOT_POINT.split(',');
const want = [0, 2, 4].map((i) => parseInt(mascotColour.slice(i, i + 2), 16));
mkdirSync(out, { recursive: true });
for (const old of readdirSync(out).filter((f) => /^start-\d+ms\.png$/.test(f))) rmSync(join(out, old));
const files = readdirSync(raw).filter((f) => f.endsWith('.ppm')).sort();
files.forEach((name, i) => {
  const rgb = pixels(join(raw, name));
  let light = 0;
  for (let p = 0; p < rgb.length; p += 3) if ((rgb[p] * 299 + rgb[p + 1] * 587 + rgb[p + 2] * 114) / 1000 > 200) light++;
  const at = (Number(my) * WIDTH + Number(mx)) * 3;
  const mascot = want.every((v, k) => Math.abs(rgb[at + k] - v) <= 3);
  const png = join(out, `start-${String(i * 100).padStart(4, '0')}ms.png`);
  execFileSync('convert', [join(raw, name), '-resize', '50%', '+dither', '-colors', '160', `PNG8:${png}`]);
  const share = (100 * light) / (rgb.length / 3);
  console.log(`${png.slice(repo.length + 1)}: ${share.toFixed(1)} % light pixels${share > 50 ? ' (a light frame)' : ''}, mascot ${mascot ? 'drawn' : 'not drawn'}`);
});
rmSync(work, { recursive: true, force: true });
