// The root shows the 500 page for a fatal error (a malformed theme text, say) and the 404 page
// for an address that matches no route, both outside the layout.
import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import App from '../App.vue';
import { fatalError, reportFatal } from './fatal';
import { createAppRouter } from './router';

afterEach(() => {
  fatalError.value = null;
});

async function mountAt(path: string) {
  const router = createAppRouter();
  await router.push(path);
  await router.isReady();
  const wrapper = mount(App, { global: { plugins: [router] } });
  await flushPromises();
  return wrapper;
}

describe('root error pages', () => {
  it('a fatal error shows the 500 page with its description and no link', async () => {
    reportFatal(new Error('Thème « bases », ligne 3 invalide : a|b'));
    const wrapper = await mountAt('/');
    expect(wrapper.find('.error-page__code').text()).toBe('500');
    expect(wrapper.find('.error-page__status').text()).toBe('Internal Server Error');
    expect(wrapper.find('.error-page__description').text()).toBe('Thème « bases », ligne 3 invalide : a|b');
    expect(wrapper.find('a').exists()).toBe(false);
    expect(wrapper.find('.sidebar').exists()).toBe(false);
  });

  it('an unknown path shows the 404 page with a way home', async () => {
    const wrapper = await mountAt('/nulle/part');
    expect(wrapper.find('.error-page__code').text()).toBe('404');
    expect(wrapper.find('.error-page__status').text()).toBe('Page not found: /nulle/part');
    expect(wrapper.find('a').text()).toBe('Go back home');
    expect(wrapper.find('.sidebar').exists()).toBe(false);
  });
});
