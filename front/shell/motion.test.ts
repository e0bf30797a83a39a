// The mascot plays when it appears and then rests on its still picture; nothing moves while the
// window is hidden or unfocused; the splash shows its content only once it is complete.
import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import KalembaMascot from './KalembaMascot.vue';
import { MASCOT_PLAY_MS, motionPaused } from './motion';
import SplashScreen from './SplashScreen.vue';

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  document.dispatchEvent(new Event('visibilitychange'));
}
const src = (w: ReturnType<typeof mount>) => w.find('img').attributes('src');

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  setVisibility('visible');
  window.dispatchEvent(new Event('focus'));
  vi.useRealTimers();
});

describe('mascot', () => {
  it('plays once it is loaded, then rests on the still picture', async () => {
    const w = mount(KalembaMascot);
    expect(src(w)).toBe('./logo-kalemba.gif');
    await vi.advanceTimersByTimeAsync(MASCOT_PLAY_MS * 2);
    expect(src(w), 'the play time counts from the load').toBe('./logo-kalemba.gif');
    await w.find('img').trigger('load');
    await vi.advanceTimersByTimeAsync(MASCOT_PLAY_MS - 50);
    expect(src(w)).toBe('./logo-kalemba.gif');
    await vi.advanceTimersByTimeAsync(100);
    expect(src(w)).toBe('./logo-kalemba.png');
    w.unmount();
  });

  it('rests while the window is hidden or unfocused, and the root pauses CSS animations', async () => {
    const w = mount(KalembaMascot);
    await w.find('img').trigger('load');
    for (const [leave, back] of [
      [() => setVisibility('hidden'), () => setVisibility('visible')],
      [() => window.dispatchEvent(new Event('blur')), () => window.dispatchEvent(new Event('focus'))],
    ]) {
      leave();
      await flushPromises();
      expect(motionPaused.value).toBe(true);
      expect(document.documentElement.classList.contains('motion-paused')).toBe(true);
      expect(src(w)).toBe('./logo-kalemba.png');
      back();
      await flushPromises();
      expect(document.documentElement.classList.contains('motion-paused')).toBe(false);
      expect(src(w)).toBe('./logo-kalemba.gif');
    }
    await vi.advanceTimersByTimeAsync(MASCOT_PLAY_MS);
    expect(src(w)).toBe('./logo-kalemba.png');
    w.unmount();
  });

  it('keeps the still forms still', () => {
    expect(src(mount(KalembaMascot, { props: { animated: false } }))).toBe('./logo-kalemba.png');
    expect(src(mount(KalembaMascot, { props: { bubble: false } }))).toBe('./kalemba-mascot.png');
  });
});

describe('splash', () => {
  it('hides its content until the mascot is decoded and the fonts are loaded', async () => {
    let decoded!: () => void;
    const decode = vi.spyOn(HTMLImageElement.prototype, 'decode').mockImplementation(() => new Promise<void>((ok) => (decoded = ok)));
    const w = mount(SplashScreen, { props: { leaving: false } });
    await flushPromises();
    expect(w.find('.splash__content').classes()).toContain('is-waiting');
    decoded();
    await flushPromises();
    expect(w.find('.splash__content').classes()).not.toContain('is-waiting');
    expect(w.find('img').attributes('src')).toBe('./logo-kalemba.gif');
    decode.mockRestore();
  });

  it('shows its content anyway after a bounded wait', async () => {
    const decode = vi.spyOn(HTMLImageElement.prototype, 'decode').mockImplementation(() => new Promise<void>(() => {}));
    const w = mount(SplashScreen, { props: { leaving: false } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(w.find('.splash__content').classes()).toContain('is-waiting');
    await vi.advanceTimersByTimeAsync(300);
    expect(w.find('.splash__content').classes()).not.toContain('is-waiting');
    decode.mockRestore();
  });
});
