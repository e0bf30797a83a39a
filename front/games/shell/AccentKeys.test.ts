import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import { forgetSharedStores } from '@core/storage';
import AccentKeys from './AccentKeys.vue';
import { lettersFor } from './accentKeys';

/** A field bound with v-model, with the accent keys of `lang` under it. */
function host(lang: string, readonly = false) {
  const typed = ref('');
  const field = ref<HTMLInputElement | null>(null);
  const Host = defineComponent({
    setup: () => () => [
      h('input', {
        ref: field,
        value: typed.value,
        readonly,
        onInput: (e: Event) => (typed.value = (e.target as HTMLInputElement).value),
      }),
      h(AccentKeys, { lang, field: field.value }),
    ],
  });
  return { typed, field, Host };
}

let wrapper: VueWrapper | undefined;
beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
  localStorage.setItem('kalemba.native', 'en');
});
afterEach(() => {
  wrapper?.unmount();
  forgetSharedStores();
});

describe('AccentKeys', () => {
  it.each([
    ['fr', 'é è ê ë à â î ï ô û ù ç œ'],
    ['de', 'ä ö ü ß'],
    ['es', 'á é í ó ú ñ ü ¿ ¡'],
    ['it', 'à è é ì ò ù'],
    ['en', ''],
  ])('offers the letters of %s', (lang, letters) => {
    expect(lettersFor(lang).join(' ')).toBe(letters);
  });

  it('inserts at the caret in the middle of a word, replaces a selection, and keeps the focus in the field', async () => {
    const { typed, field, Host } = host('fr');
    wrapper = mount(Host, { attachTo: document.body });
    await wrapper.vm.$nextTick();
    const input = field.value!;
    input.value = 'cafe crme';
    input.dispatchEvent(new Event('input'));
    input.focus();
    input.setSelectionRange(7, 7); // "cafe cr|me"
    const key = (letter: string) => wrapper!.findAll('[data-test=accent-key]').find((k) => k.text() === letter)!;
    (key('è').element as HTMLButtonElement).click();
    // The caret right after the letter (read before the next render; the browser test covers it after).
    expect([input.selectionStart, input.selectionEnd]).toEqual([8, 8]);
    await wrapper.vm.$nextTick();
    expect(typed.value).toBe('cafe crème');
    expect(document.activeElement).toBe(input);
    input.setSelectionRange(3, 4); // the "e" of "cafe" selected
    await key('é').trigger('click');
    expect(typed.value).toBe('café crème');
    expect(key('é').attributes('aria-label')).toBe('Insert é');
  });

  it('shows nothing for English, and inserts nothing into a read-only field', async () => {
    const english = host('en');
    wrapper = mount(english.Host, { attachTo: document.body });
    await wrapper.vm.$nextTick();
    expect(wrapper.find('[data-test=accent-keys]').exists()).toBe(false);
    wrapper.unmount();

    const locked = host('de', true);
    wrapper = mount(locked.Host, { attachTo: document.body });
    await wrapper.vm.$nextTick();
    await wrapper.get('[data-test=accent-key]').trigger('click');
    expect(locked.typed.value).toBe('');
  });

  it('gives capitals with its shift key until pressed again, or once with Shift held', async () => {
    const { typed, field, Host } = host('de');
    wrapper = mount(Host, { attachTo: document.body });
    await wrapper.vm.$nextTick();
    field.value!.focus();
    const keys = () => wrapper!.findAll('[data-test=accent-key]');
    const shift = wrapper.get('[data-test=accent-shift]');
    expect(shift.attributes('aria-pressed')).toBe('false');
    expect(shift.attributes('aria-label')).toBe('Capitals');
    await shift.trigger('click');
    expect(shift.attributes('aria-pressed')).toBe('true');
    // "ß" begins no word: it stays as it is.
    expect(keys().map((k) => k.text())).toEqual(['Ä', 'Ö', 'Ü', 'ß']);
    expect(keys()[2].attributes('aria-label')).toBe('Insert Ü');
    await keys()[2].trigger('click');
    await keys()[0].trigger('click', { shiftKey: true }); // Shift with capitals on: a small letter
    await shift.trigger('click');
    expect(keys().map((k) => k.text())).toEqual(['ä', 'ö', 'ü', 'ß']);
    await keys()[1].trigger('click', { shiftKey: true });
    await keys()[1].trigger('click');
    expect(typed.value).toBe('ÜäÖö');
  });

  it.each([
    ['fr', 'É È Ê Ë À Â Î Ï Ô Û Ù Ç Œ'],
    ['es', 'Á É Í Ó Ú Ñ Ü ¿ ¡'],
    ['it', 'À È É Ì Ò Ù'],
  ])('offers the capitals of %s', async (lang, capitals) => {
    wrapper = mount(host(lang).Host, { attachTo: document.body });
    await wrapper.vm.$nextTick();
    await wrapper.get('[data-test=accent-shift]').trigger('click');
    expect(wrapper.findAll('[data-test=accent-key]').map((k) => k.text()).join(' ')).toBe(capitals);
  });
});
