// Voice packs that could not be installed (the server unreachable at start, a download cut
// short) are tried again by themselves when the learner opens a game or the settings, or when
// the system reports the connection back; the resource store spaces the tries out.
import type { Router } from 'vue-router';
import { useSettings } from '@core/settings';
import { useResources, voicePackKeys, type ResourceManager } from './resources';

/** The pages whose opening tries the voice packs again. */
export function retriesVoices(path: string): boolean {
  return path.startsWith('/jeux/') || path === '/reglages';
}

/** Tries the packs of the learner's two languages again (when they failed and the wait is over). */
export function retryLearnerVoices(store: Pick<ResourceManager, 'retry'> = useResources()): Promise<boolean> {
  const settings = useSettings();
  return store
    .retry([...voicePackKeys(settings.native), ...voicePackKeys(settings.target)])
    .catch((error) => {
      console.error('[kalemba] nouvel essai des voix impossible', error);
      return false;
    });
}

export function installVoiceRetry(router: Router): void {
  router.afterEach((to, _from, failure) => {
    if (!failure && retriesVoices(to.path)) void retryLearnerVoices();
  });
  window.addEventListener('online', () => void retryLearnerVoices());
}
