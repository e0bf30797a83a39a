import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { forgetSharedStores } from '@core/storage';
import ThemePicker from './ThemePicker.vue';
import type { ThemeEntry } from './themeEntries';

const themes: ThemeEntry[] = [
  { id: 'bases', name: 'Basics', icon: '👋', level: 'A1', category: 'Les essentiels', words: 63, sentences: 31 },
  { id: 'mes:l1', name: 'My words', icon: '📝', level: null, category: 'Mes listes', words: 1, sentences: 0, custom: true },
  { id: 'nombres', name: 'Numbers', icon: '🔢', level: 'A1', category: 'Les essentiels', words: 40, sentences: 12 },
  { id: 'x', name: 'Loose', icon: '❔', category: 'Sans clé' },
];

let wrapper: VueWrapper | undefined;
beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
  localStorage.setItem('kalemba.native', 'en');
  localStorage.setItem('kalemba.target', 'fr');
});
afterEach(() => {
  wrapper?.unmount();
  forgetSharedStores();
});

const open = async (unit: 'words' | 'sentences' = 'words') => {
  wrapper = mount(ThemePicker, { props: { theme: 'nombres', themes, unit }, attachTo: document.body });
  await wrapper.get('[data-test=picker-chip]').trigger('click');
  return wrapper;
};

describe('ThemePicker', () => {
  it('shows the current theme on its chip and groups the panel by category in order of first appearance', async () => {
    const w = await open();
    const chip = w.get('[data-test=picker-chip]');
    expect(['.picker__icon', '.picker__name', '.picker__level', '.picker__count'].map((s) => chip.get(s).text())).toEqual([
      '🔢',
      'Numbers',
      'A1',
      '▲ 4 themes',
    ]);
    expect(w.findAll('h3').map((h) => h.text())).toEqual(['The essentials', 'My lists', 'Sans clé']);
    const options = w.findAll('[role=option]');
    expect(options.map((o) => o.attributes('data-theme'))).toEqual(['bases', 'nombres', 'mes:l1', 'x']);
    expect(options.map((o) => o.find('.picker__option-detail').text())).toEqual(['A1 · 63 words', 'A1 · 40 words', '1 word', '']);
    expect(options.map((o) => o.attributes('aria-selected'))).toEqual(['false', 'true', 'false', 'false']);
  });

  it('counts sentences for a sentence game', async () => {
    const w = await open('sentences');
    expect(w.findAll('.picker__option-detail').map((d) => d.text())).toEqual(['A1 · 31 sentences', 'A1 · 12 sentences', '0 sentences', '']);
  });

  it('choosing releases the focus, announces the id and closes', async () => {
    const w = await open();
    const chip = w.get('[data-test=picker-chip]').element as HTMLElement;
    chip.focus();
    expect(document.activeElement).toBe(chip);
    await w.get('[data-theme="bases"]').trigger('click');
    expect(w.emitted('choose')).toEqual([['bases']]);
    expect(document.activeElement).not.toBe(chip);
    expect(w.find('[data-test=picker-panel]').exists()).toBe(false);
  });

  it('closes on Escape and on a click outside', async () => {
    const w = await open();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await w.vm.$nextTick();
    expect(w.find('[data-test=picker-panel]').exists()).toBe(false);

    await w.get('[data-test=picker-chip]').trigger('click');
    expect(w.find('[data-test=picker-panel]').exists()).toBe(true);
    await new Promise((done) => setTimeout(done, 0)); // a later, separate click
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await w.vm.$nextTick();
    expect(w.find('[data-test=picker-panel]').exists()).toBe(false);
    expect(w.emitted('choose')).toBeUndefined();
  });
});

describe('mastery in the picker', () => {
  it('shows the mastered words of built-in themes and lists in the target language, none for entries without words', async () => {
    const record = (box: number) => ({ box, due: 0, seen: 4, correct: 4 });
    localStorage.setItem(
      'kalemba.progress',
      JSON.stringify({
        xp: 0, streak: 0, bestStreak: 0, lastDay: null, days: {}, sessions: [],
        words: {
          'fr:bases.hello': record(4), 'fr:bases.hi': record(5), 'fr:bases.good-evening': record(3),
          'en:bases.good-night': record(5), // another target language: not counted
          'fr:nombres.one': record(4),
        },
      }),
    );
    const w = await open();
    const bars = w.findAll('[data-test=picker-mastery]');
    const figure = (id: string) => w.find(`[data-theme="${id}"] [data-test=picker-mastery-figure]`);
    expect(bars).toHaveLength(2);
    expect(figure('bases').text()).toBe('2/63');
    // Out of the pair's playable words, as the chip counts them: three of the theme's words are
    // spelt the same in both languages and never asked.
    expect(figure('nombres').text()).toBe('1/50');
    expect(w.find('[data-theme="bases"] [data-test=picker-mastery]').attributes('title')).toBe('2 of 63 words mastered');
    // The list 'mes:l1' does not exist in storage and 'x' has no level: no bar for either.
    expect(figure('mes:l1').exists()).toBe(false);
    expect(figure('x').exists()).toBe(false);
  });
});
