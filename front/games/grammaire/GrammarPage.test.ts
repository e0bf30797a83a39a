import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { seededRandom } from '@core/random';
import { useSettings } from '@core/settings';
import { forgetSharedStores } from '@core/storage';
import { buildBank } from './bank';
import { localizeExplanation, localizeGloss } from './localize';
import GrammarPage from './GrammarPage.vue';

// The page as the version that offers every grammar topic and language sees it.
vi.mock('@core/release', async (original) => {
  const actual = await original<typeof import('@core/release')>();
  return { ...actual, appVersion: '1.11.0', availability: new actual.Availability('1.11.0') };
});

const bank = buildBank();
let wrapper: VueWrapper | undefined;

function show(stored: Record<string, string>) {
  localStorage.clear();
  forgetSharedStores();
  for (const [key, value] of Object.entries({ native: 'fr', target: 'en', uilang: 'auto', sound: 'false', ...stored })) {
    localStorage.setItem(`kalemba.${key}`, value);
  }
  vi.spyOn(Math, 'random').mockImplementation(seededRandom(1234));
  wrapper = mount(GrammarPage, { global: { stubs: { RouterLink: true } }, attachTo: document.body });
  return wrapper;
}

const question = () => bank.find((q) => q.id === wrapper!.get('[data-test=question]').attributes('data-id'))!;
const choiceTexts = () => wrapper!.findAll('[data-test=choice] .answer__text').map((c) => c.text());
const press = async (key: string) => {
  window.dispatchEvent(new KeyboardEvent('keydown', { key }));
  await nextTick();
};
/** Presses the digit of the right (or a wrong) choice of the current question. */
const answer = async (right: boolean) => {
  const texts = choiceTexts();
  const index = right ? texts.indexOf(question().answer) : texts.findIndex((t) => t !== question().answer);
  await press(String(index + 1));
};

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.restoreAllMocks();
  localStorage.clear();
  forgetSharedStores();
});

describe('the grammar page', () => {
  it('asks a question of the stored topic in the target language and explains it in the interface language', async () => {
    show({ native: 'en', target: 'fr', uilang: 'en', 'theme.grammaire': 'articles' });
    expect(document.title).toBe('Grammar');
    const q = question();
    expect([q.topic, q.lang]).toEqual(['articles', 'fr']);
    expect(wrapper!.get('[data-test=heading]').text()).toBe('French · Which article?');
    expect(wrapper!.get('[data-test=prompt]').text()).toBe(q.prompt);
    expect(wrapper!.find('[data-test=gloss]').exists()).toBe(false);
    expect([...choiceTexts()].sort()).toEqual(['la', 'le', 'les']);
    expect(wrapper!.find('[data-test=feedback]').exists()).toBe(false);

    await answer(true);
    const noun = q.prompt.slice(4);
    expect(wrapper!.get('[data-test=explanation]').text()).toBe(
      `"${q.answer} ${noun}": ${q.answer === 'le' ? 'masculine' : 'feminine'} noun, singular.`,
    );
    const states = wrapper!.findAll('[data-test=choice]').map((c) => [c.text().slice(1), c.classes().find((k) => k.startsWith('answer--'))]);
    expect(states).toContainEqual([q.answer, 'answer--right']);
    expect(states.filter(([, state]) => state === 'answer--faded')).toHaveLength(2);
    expect(wrapper!.findAll('[data-test=choice]').every((c) => c.attributes('disabled') !== undefined)).toBe(true);
    expect(wrapper!.find('[data-test=next]').exists()).toBe(true);
  });

  it('counts grammar topics and their questions in the picker, not themes and words', async () => {
    show({ native: 'fr', target: 'en', uilang: 'auto', 'theme.grammaire': 'articles' });
    expect(wrapper!.get('.picker__count').text()).toBe('▼ 6 points de grammaire');
    await wrapper!.get('[data-test=picker-chip]').trigger('click');
    const details = wrapper!.findAll('[data-test=picker-panel] .picker__option-detail').map((d) => d.text());
    expect(details).toEqual(['12 questions', '10 questions', '10 questions', '8 questions', '8 questions', '8 questions']);
  });

  it('follows the native language when the interface is "auto", for explanations and glosses', async () => {
    show({ native: 'it', target: 'de', uilang: 'auto', 'theme.grammaire': 'pluriel' });
    const q = question();
    expect(q.topic).toBe('pluriel');
    expect(wrapper!.get('[data-test=gloss]').text()).toMatch(/^\(.+\)$/);
    expect(wrapper!.get('[data-test=gloss]').text()).not.toBe(`(${q.gloss})`);
    await answer(false);
    expect(wrapper!.get('[data-test=explanation]').text()).toBe(
      `Plurale in «-e» (a volte con dieresi: ${q.prompt} → ${q.answer}) — uno dei cinque tipi di plurale tedesco, da imparare a memoria con ogni parola.`,
    );
    expect(wrapper!.find('.answer--wrong').exists()).toBe(true);
  });

  it('shows the gloss in the native language when the interface speaks the language practised', async () => {
    show({ native: 'de', target: 'en', uilang: 'en', 'theme.grammaire': 'passe' });
    const q = question();
    const gloss = wrapper!.get('[data-test=gloss]');
    // The English gloss would be the prompt with its answer; the German one is shown instead.
    expect(gloss.text()).toBe(`(${localizeGloss(q.gloss!, 'de')})`);
    expect(gloss.attributes('lang')).toBe('de');
    expect(gloss.text()).not.toContain(q.answer);
    // The explanation stays in the interface language.
    await answer(true);
    expect(wrapper!.get('[data-test=explanation]').text()).toBe(localizeExplanation(q.explanation, 'en'));
  });

  it('takes only the digits of the choices shown: two choices ignore "3" and "4"', async () => {
    show({ target: 'es', 'theme.grammaire': 'articles' });
    expect(choiceTexts()).toHaveLength(2);
    await press('3');
    await press('4');
    await press('Enter');
    expect(wrapper!.find('[data-test=feedback]').exists()).toBe(false);
    await press('2');
    expect(wrapper!.find('[data-test=feedback]').exists()).toBe(true);
    // Answered: other digits change nothing.
    const chosen = wrapper!.findAll('[data-test=choice]').map((c) => c.classes().join(' '));
    await press('1');
    expect(wrapper!.findAll('[data-test=choice]').map((c) => c.classes().join(' '))).toEqual(chosen);
  });

  it('plays ten questions to the summary, and deals again on replay', async () => {
    show({ target: 'en', 'theme.grammaire': 'conjugaison' });
    const seen = new Set<string>();
    for (let n = 0; n < 10; n++) {
      expect(wrapper!.get('[data-test=question]').attributes('data-position')).toBe(String(n));
      seen.add(question().id);
      await answer(n !== 3);
      await press('Enter');
    }
    expect(seen.size).toBe(10);
    expect(wrapper!.find('[data-test=question]').exists()).toBe(false);
    expect(wrapper!.get('[data-test=summary-score]').text()).toContain('9 / 10');
    expect(wrapper!.get('[data-test=summary-xp]').text()).toBe('⭐ +100 XP'); // 9 right and the bonus
    // Enter after the end does nothing; replay deals a new game of the same topic.
    await press('Enter');
    expect(wrapper!.find('[data-test=summary]').exists()).toBe(true);
    await wrapper!.get('[data-test=replay]').trigger('click');
    expect(wrapper!.get('[data-test=question]').attributes('data-position')).toBe('0');
    expect(question().topic).toBe('conjugaison');
  });

  it('keeps the game when the native language changes and deals anew when the target changes', async () => {
    show({ native: 'fr', target: 'en', 'theme.grammaire': 'passe' });
    await answer(true);
    await press('Enter');
    const before = question().id;
    const settings = useSettings();
    settings.native = 'de';
    await nextTick();
    expect(question().id).toBe(before);
    expect(wrapper!.get('[data-test=question]').attributes('data-position')).toBe('1');

    settings.target = 'it';
    await nextTick();
    expect([question().topic, question().lang]).toEqual(['passe', 'it']);
    expect(wrapper!.get('[data-test=question]').attributes('data-position')).toBe('0');
  });

  it('plays the first topic when the stored one is not offered, without overwriting it', async () => {
    show({ target: 'en', 'theme.grammaire': 'subjonctif' });
    expect(question().topic).toBe('articles');
    expect(localStorage.getItem('kalemba.theme.grammaire')).toBe('subjonctif');
  });

  it('shows the choices of a question in different orders from one showing to the next', () => {
    const orders = new Set<string>();
    const ids = new Set<string>();
    for (let seed = 1; seed <= 6; seed++) {
      localStorage.clear();
      forgetSharedStores();
      for (const [key, value] of Object.entries({ native: 'fr', target: 'en', 'theme.grammaire': 'negation' })) {
        localStorage.setItem(`kalemba.${key}`, value);
      }
      // The same first question each time (the 7 draws that order the 8 questions are fixed),
      // its choices shuffled by different draws.
      let count = 0;
      const draws = seededRandom(seed);
      vi.spyOn(Math, 'random').mockImplementation(() => (count++ < 7 ? 0.5 : draws()));
      const w = mount(GrammarPage, { global: { stubs: { RouterLink: true } } });
      ids.add(w.get('[data-test=question]').attributes('data-id')!);
      orders.add(JSON.stringify(w.findAll('[data-test=choice] .answer__text').map((c) => c.text())));
      w.unmount();
      vi.restoreAllMocks();
    }
    expect(ids.size).toBe(1);
    expect(orders.size).toBeGreaterThan(1);
  });
});
