#!/usr/bin/env node
// A start of the real application as the screen shows it: frames every 100 ms from the
// window's first frame, into docs/screenshots/start-00000ms.png, start-00100ms.png, ... named by
// the time each was actually taken (PNG8, half size). The shipped build (kalemba, not the test
// build) starts twice with fresh data folders on a virtual display of the window's size; the
// second start is recorded. Prints, per frame, its share of light pixels (an
// unpainted light window is nearly all light; the complete splash has a few: the mascot's
// bubble, the tagline) and whether the splash's mascot is drawn.
// Usage: node tools/start-frames.mjs   (FRAMES=20; KALEMBA_BUILD_DIR names the build folder)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { HEIGHT, MASCOT_POINT, PAGE_POINT, startScreen, WIDTH } from './bench/screen.mjs';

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
  // One start first, unrecorded, so that the recorded one is an ordinary start (the data and
  // cache folders exist, the files are in the disk cache), not the very first.
  spawnSync(probe, ['15000', '0', '-', '100', PAGE_POINT, MASCOT_POINT, '--', exe], { env, encoding: 'utf8' });
  result = spawnSync(probe, ['20000', String(frames), raw, '100', PAGE_POINT, MASCOT_POINT, '--', exe], { env, encoding: 'utf8' });
} finally {
  screen.stop();
}
console.log(result.stdout.split('\n').filter((l) => !l.startsWith('frame ')).join('\n').trim());

/** The RGB bytes of a raw frame (32-bit pixels: blue, green, red, unused). */
function pixels(file) {
  const raw = readFileSync(file);
  const rgb = Buffer.alloc((raw.length / 4) * 3);
  for (let i = 0, o = 0; i < raw.length; i += 4, o += 3) {
    rgb[o] = raw[i + 2];
    rgb[o + 1] = raw[i + 1];
    rgb[o + 2] = raw[i];
  }
  return rgb;
}
const [mx, my, mascotColour] = MASCOT_POINT.split(',');
const want = [0, 2, 4].map((i) => parseInt(mascotColour.slice(i, i + 2), 16));
mkdirSync(out, { recursive: true });
for (const old of readdirSync(out).filter((f) => /^start-\d+ms\.png$/.test(f))) rmSync(join(out, old));
const files = readdirSync(raw).filter((f) => f.endsWith('.bgrx')).sort();
// When each frame was actually taken (a busy machine may take one late), from the first frame.
const takenAt = new Map(result.stdout.split('\n').filter((l) => l.startsWith('frame ')).map((l) => l.split(' ').slice(1).map(Number)));
files.forEach((name, i) => {
  const rgb = pixels(join(raw, name));
  let light = 0;
  for (let p = 0; p < rgb.length; p += 3) if ((rgb[p] * 299 + rgb[p + 1] * 587 + rgb[p + 2] * 114) / 1000 > 200) light++;
  const at = (Number(my) * WIDTH + Number(mx)) * 3;
  const mascot = want.every((v, k) => Math.abs(rgb[at + k] - v) <= 3);
  const png = join(out, `start-${String(Math.round(takenAt.get(i) ?? i * 100)).padStart(5, '0')}ms.png`);
  const ppm = join(raw, 'frame.ppm');
  writeFileSync(ppm, Buffer.concat([Buffer.from(`P6\n${WIDTH} ${HEIGHT}\n255\n`), rgb]));
  execFileSync('convert', [ppm, '-resize', '50%', '+dither', '-colors', '160', `PNG8:${png}`]);
  const share = (100 * light) / (rgb.length / 3);
  console.log(`${png.slice(repo.length + 1)}: ${share.toFixed(1)} % light pixels${share > 50 ? ' (a light frame)' : ''}, mascot ${mascot ? 'drawn' : 'not drawn'}`);
});
rmSync(work, { recursive: true, force: true });
