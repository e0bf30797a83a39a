import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { forgetSharedStores } from '@core/storage';
import ModelPanel from './ModelPanel.vue';
import { MODEL_KEY, useResources } from './resources';

// The page's bridge as the host injects it, answering from a script.
function installBridge(catalogue: () => unknown) {
  const channels = new Map<number, (m: unknown) => void>();
  const downloads: Array<{ channel: number; ok: () => void; fail: (e: string) => void }> = [];
  let next = 1;
  class Channel {
    id = next++;
    constructor(public onmessage: (m: unknown) => void) {
      channels.set(this.id, (m) => this.onmessage(m));
    }
    close() {
      channels.delete(this.id);
    }
    toJSON() {
      return { __channel__: this.id };
    }
  }
  window.__KALEMBA__ = {
    host: true,
    Channel: Channel as never,
    service: () => Promise.reject('unknown'),
    invoke(name: string, args: Record<string, unknown> = {}) {
      // Arguments travel as JSON, as through the real bridge.
      const sent = JSON.parse(JSON.stringify(args));
      if (name === 'resources_installed') return Promise.resolve({});
      if (name === 'resources_catalog') {
        const answer = catalogue();
        return typeof answer === 'string' ? Promise.reject(answer) : Promise.resolve(answer);
      }
      if (name === 'download_resource') {
        return new Promise((ok, fail) => downloads.push({ channel: sent.onProgress.__channel__, ok: () => ok(null), fail }));
      }
      return Promise.reject(`unknown_command: ${name}`);
    },
  };
  const send = (channel: number, message: unknown) => channels.get(channel)?.(message);
  return { downloads, send };
}

const MODEL = { version: 1, size: 483_183_820, sha256: 'b'.repeat(64), url: '/api/resources/whisper/ggml-small.bin', minAppVersion: null };

let wrapper: VueWrapper | undefined;
beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
  localStorage.setItem('kalemba.native', 'fr');
  localStorage.setItem('kalemba.target', 'en');
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  delete window.__KALEMBA__;
  forgetSharedStores();
});

async function show() {
  wrapper = mount(ModelPanel);
  await useResources().loadCatalog();
  await flushPromises();
  return wrapper;
}
const has = (selector: string) => wrapper!.find(selector).exists();
const text = (selector: string) => wrapper!.get(selector).text();

describe('the speech model panel', () => {
  it('offers the model with its size, follows the download, shows a failure and clears it on retry', async () => {
    const bridge = installBridge(() => ({ [MODEL_KEY]: MODEL }));
    await show();
    expect(text('h2')).toBe('Module de reconnaissance vocale à installer');
    expect(has('[data-test=model-message]')).toBe(false);
    expect(text('[data-test=model-download]')).toBe('Télécharger (461 Mo)');

    await wrapper!.get('[data-test=model-download]').trigger('click');
    await flushPromises();
    bridge.send(bridge.downloads[0].channel, { downloaded: MODEL.size / 4, total: MODEL.size });
    await flushPromises();
    expect(text('[data-test=model-percent]')).toMatch(/^25[\u00a0\u202f]%$/); // a no-break space before the sign, as French writes it
    expect(wrapper!.get('[role=progressbar] > div').attributes('style')).toContain('width: 25%');
    expect(has('[data-test=model-download]')).toBe(false);

    bridge.downloads[0].fail('network: incomplete');
    await flushPromises();
    expect(text('[data-test=model-message]')).toMatch(/^Téléchargement impossible/);
    expect(useResources().errors[MODEL_KEY]).toBe('network: incomplete');

    await wrapper!.get('[data-test=model-download]').trigger('click');
    await flushPromises();
    expect(has('[data-test=model-message]')).toBe(false);
    expect(has('[data-test=model-progress]')).toBe(true);
    bridge.downloads[1].ok();
    await flushPromises();
    expect(useResources().isInstalled(MODEL_KEY)).toBe(true);
  });

  it('says the server is unreachable and asks for the catalogue again on retry', async () => {
    let answer: unknown = 'network: HTTP 503';
    installBridge(() => answer);
    await show();
    expect(text('[data-test=model-message]')).toBe('Impossible de joindre le serveur de Kalemba : vérifiez votre connexion internet.');
    expect(text('[data-test=model-retry]')).toBe('Réessayer');

    answer = { [MODEL_KEY]: MODEL };
    await wrapper!.get('[data-test=model-retry]').trigger('click');
    await flushPromises();
    expect(has('[data-test=model-message]')).toBe(false);
    expect(has('[data-test=model-download]')).toBe(true);
  });
});
