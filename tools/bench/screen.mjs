// The virtual display of the start-up measures: exactly the window's size (1280 x 820) so that
// kalemba's centred window and a full-screen reference fill it alike, with a black root so that
// a window's first frame, light or dark, differs from what the screen showed before.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';

export const WIDTH = 1280;
export const HEIGHT = 820;
/** A corner of the page: the page's background colour from its first paint (x,y,rrggbb). */
export const PAGE_POINT = '12,12,020817';
/** A pixel of the splash's mascot once the splash is drawn: the fur under the hedgehog's paw,
 * the same colour in every frame of the animation and in the still picture (the 380-pixel
 * picture sits at 450,160 in the window). */
export const MASCOT_POINT = '655,454,e3ab78';

export async function startScreen() {
  for (let n = 150; n < 200; n++) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const proc = spawn('Xvfb', [`:${n}`, '-screen', '0', `${WIDTH}x${HEIGHT}x24`, '-br', '-nolisten', 'tcp'], { stdio: 'ignore' });
    for (let i = 0; i < 50 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await new Promise((r) => setTimeout(r, 100));
    if (existsSync(`/tmp/.X11-unix/X${n}`)) return { display: `:${n}`, stop: () => proc.kill() };
    proc.kill();
  }
  throw new Error('no free X display');
}
