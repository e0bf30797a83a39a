// Each page names itself for the document title; the home page keeps "Kalemba".
import { watchEffect } from 'vue';

export function useDocumentTitle(title: () => string): void {
  watchEffect(() => {
    document.title = title();
  });
}
