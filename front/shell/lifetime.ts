// Services that run for the whole life of the front end (the daily reminder, the update
// check) register here and start when the splash screen ends.
const starters: Array<() => void> = [];
let started = false;

export function onLifetimeStart(start: () => void): void {
  if (started) start();
  else starters.push(start);
}

export function startLifetimeServices(): void {
  if (started) return;
  started = true;
  for (const start of starters.splice(0)) {
    try {
      start();
    } catch (error) {
      console.error('[kalemba] service impossible à démarrer', error);
    }
  }
}
