// When things may move: animations play while the window is shown and has the focus, and wait
// where they are (a class on the root pauses every CSS animation; the mascot shows its still
// picture) while the window is hidden or another window has the focus.
import { ref, readonly } from 'vue';

/** How long the animated mascot plays: one loop of its 16 frames at 100 ms, then the first half
 * of the next, whose middle frame ("Aa" in the bubble, the paw at rest) matches the still picture. */
export const MASCOT_PLAY_MS = 2400;

const paused = ref(false);
let installed = false;
let hidden = false;
let blurred = false;

function update(): void {
  paused.value = hidden || blurred;
  document.documentElement.classList.toggle('motion-paused', paused.value);
}

/** Starts following the window's visibility and focus (once; later calls do nothing). */
export function installMotionPause(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  // A window that was never blurred counts as active: some displays never report the focus.
  hidden = document.visibilityState === 'hidden';
  document.addEventListener('visibilitychange', () => {
    hidden = document.visibilityState === 'hidden';
    update();
  });
  window.addEventListener('blur', () => {
    blurred = true;
    update();
  });
  window.addEventListener('focus', () => {
    blurred = false;
    update();
  });
  update();
}

/** True while the window is hidden or unfocused. */
export const motionPaused = readonly(paused);
