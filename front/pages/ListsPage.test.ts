import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { createMemoryHistory, createRouter } from 'vue-router';
import { forgetSharedStores } from '@core/storage';
import ListsPage from './ListsPage.vue';

let wrapper: VueWrapper | undefined;
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  localStorage.clear();
  forgetSharedStores();
});

function show(lists: Array<{ langA: string; langB: string }>) {
  localStorage.clear();
  forgetSharedStores();
  localStorage.setItem('kalemba.native', 'fr');
  localStorage.setItem('kalemba.target', 'en');
  const stored = lists.map((l, i) => ({ id: `list${String(i).padStart(5, '0')}`, name: `L${i}`, ...l, words: [], sentences: [], updatedAt: 1 }));
  localStorage.setItem('kalemba.lists', JSON.stringify(stored));
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:any(.*)*', component: ListsPage }] });
  wrapper = mount(ListsPage, { global: { plugins: [router] } });
  return wrapper;
}

describe('the lists page at the limit', () => {
  // This copy offers French and English: a French-Italian list is kept but not shown, and counts.
  it.each([
    ['49 lists shown and one kept for a language not offered', 49, 1, true],
    ['49 lists shown', 49, 0, false],
    ['50 lists shown', 50, 0, true],
  ])('%s', (_, shown, hidden, full) => {
    const page = show([...Array(shown).fill({ langA: 'fr', langB: 'en' }), ...Array(hidden).fill({ langA: 'fr', langB: 'it' })]);
    const button = page.get('[data-test=new-list]');
    expect(button.attributes('disabled') !== undefined).toBe(full);
    expect(page.find('[data-test=lists-full]').exists()).toBe(full);
    if (full) expect(page.get('[data-test=lists-full]').text()).toMatch(hidden > 0 ? /50 listes.*1 liste est gardée/ : /^Vous avez atteint le maximum de 50 listes\u00a0: supprimez-en une pour en créer une autre\.$/);
  });
});
