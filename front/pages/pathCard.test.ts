import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import { useContent } from '@core/catalogueStore';
import { defaultProgress } from '@core/progress';
import { forgetSharedStores } from '@core/storage';
import PathCard from './PathCard.vue';

function seed(extra: Record<string, string> = {}) {
  localStorage.clear();
  forgetSharedStores();
  for (const [key, value] of Object.entries({ native: 'fr', target: 'en', uilang: 'auto', ...extra })) {
    localStorage.setItem(`kalemba.${key}`, value);
  }
}

async function show() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: ['/', '/jeux/cartes', '/niveau'].map((path) => ({ path, component: { template: '<div />' } })),
  });
  await router.push('/');
  const wrapper = mount(PathCard, { global: { plugins: [router] } });
  return { wrapper, router };
}

afterEach(() => {
  localStorage.clear();
  forgetSharedStores();
});

describe('the learning-path card', () => {
  it('starts at the first theme, and its button opens the flash cards on it', async () => {
    seed({ 'theme.cartes': 'nombres' });
    const { wrapper, router } = await show();
    const total = useContent().themes.length; // the A1 themes of this version
    expect(wrapper.get('[data-test=path-title]').text()).toBe(`Mon parcours : 0 / ${total} thèmes acquis`);
    expect(wrapper.get('[data-test=path-next]').text()).toMatch(/^Prochaine étape :\s*👋\s*Les bases\s*A1$/);
    expect(wrapper.find('[data-test=path-finished]').exists()).toBe(false);
    // this version offers no placement test: no link to it
    expect(wrapper.find('[data-test=path-level-test]').exists()).toBe(false);

    await wrapper.get('[data-test=path-continue]').trigger('click');
    await flushPromises();
    expect(localStorage.getItem('kalemba.theme.cartes')).toBe('bases');
    expect(router.currentRoute.value.path).toBe('/jeux/cartes');
  });

  it('counts a well-played theme acquired and moves on to the next', async () => {
    const content = useContent();
    const ids = content.byTheme.get('bases')!.words.map((w) => w.id);
    const progress = defaultProgress();
    // every word seen, half of them mastered: (n + n/2) / 2n = 0.75
    ids.forEach((id, i) => (progress.words[`en:${id}`] = { box: i % 2 === 0 ? 4 : 1, due: 0, seen: 1, correct: 1 }));
    seed({ progress: JSON.stringify(progress) });
    const { wrapper } = await show();
    expect(wrapper.get('[data-test=path-title]').text()).toContain(' 1 / ');
    expect(wrapper.get('[data-test=path-next]').attributes('data-theme')).not.toBe('bases');
  });

  it('a skipped level counts as acquired even unplayed: the path is finished, without the button', async () => {
    seed({ placement: JSON.stringify({ start: 'A2', skipped: ['A1'], at: 1 }) });
    const { wrapper } = await show();
    const total = useContent().themes.length;
    expect(wrapper.get('[data-test=path-title]').text()).toBe(`Mon parcours : ${total} / ${total} thèmes acquis`);
    expect(wrapper.get('[data-test=path-finished]').text()).toBe(
      'Bravo, vous avez acquis tous les thèmes de votre parcours ! 🎉',
    );
    expect(wrapper.find('[data-test=path-continue]').exists()).toBe(false);
    expect(wrapper.get('[data-test=path-fill]').attributes('style')).toContain('width: 100%');

    // the card follows a new adoption live
    localStorage.setItem('kalemba.placement', JSON.stringify({ start: 'A1', skipped: [], at: 2 }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'kalemba.placement', newValue: localStorage.getItem('kalemba.placement'), storageArea: localStorage }));
    await nextTick();
    expect(wrapper.find('[data-test=path-continue]').exists()).toBe(true);
  });
});
