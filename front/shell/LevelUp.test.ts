import { mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { useProgress } from '@core/progressStore';
import { forgetSharedStores } from '@core/storage';
import LevelUp from './LevelUp.vue';

beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
  localStorage.setItem('kalemba.uiLang', 'en');
  localStorage.setItem('kalemba.sound', 'false');
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  forgetSharedStores();
});

describe('LevelUp', () => {
  it('celebrates a rise of the level only, and leaves by itself or on Escape', async () => {
    const progress = useProgress();
    progress.addXp(90); // level 1 at mount: nothing to celebrate
    const wrapper = mount(LevelUp, { attachTo: document.body });
    await nextTick();
    expect(wrapper.find('[data-test=levelup]').exists()).toBe(false);

    progress.addXp(10);
    await nextTick();
    expect(wrapper.get('[data-test=levelup-title]').text()).toBe('Level 2!');
    vi.advanceTimersByTime(5000);
    await nextTick();
    expect(wrapper.find('[data-test=levelup]').exists()).toBe(false);

    progress.addXp(100);
    await nextTick();
    expect(wrapper.get('[data-test=levelup-title]').text()).toBe('Level 3!');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await nextTick();
    expect(wrapper.find('[data-test=levelup]').exists()).toBe(false);

    progress.reset(); // back to level 1: no celebration
    await nextTick();
    expect(wrapper.find('[data-test=levelup]').exists()).toBe(false);
    wrapper.unmount();
  });
});
