// The fatal error of the front end, if any: the root then shows the 500 page.
import { shallowRef } from 'vue';

export const fatalError = shallowRef<Error | null>(null);

export function reportFatal(error: unknown): void {
  console.error('[kalemba] erreur fatale', error);
  fatalError.value = error instanceof Error ? error : new Error(String(error));
}
