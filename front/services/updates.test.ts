import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetSharedStores } from '@core/storage';
import ReleaseNotes from './ReleaseNotes.vue';
import UpdateBanner from './UpdateBanner.vue';
import {
  createUpdateState,
  failureDetail,
  MAC_DOWNLOAD_PAGE,
  parseReleaseNotes,
  readUpdateAnswer,
  useUpdates,
  type UpdateDeps,
} from './updates';

const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/120.0';
const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const OFFER = { version: '1.1.0', notes: '## Corrigé\n- Le son revient', pubDate: '2025-03-01T10:00:00Z' };
const PAGE = 'https://kalemba.meltrova.be/telechargement/kalemba?platform=linux';
const MANUAL_OFFER = { ...OFFER, install: 'manual', downloadPage: PAGE };

/** A scripted updater; `calls` records what the state asked for. */
function setup(options: Partial<UpdateDeps> & { answer?: unknown } = {}) {
  const calls: string[] = [];
  let finishInstall: ((fail?: unknown) => void) | null = null;
  const deps: UpdateDeps = {
    inHost: true,
    userAgent: WINDOWS_UA,
    appVersion: '1.0.0',
    async checkForUpdate() {
      calls.push('check');
      return 'answer' in options ? options.answer : OFFER;
    },
    downloadAndInstall() {
      calls.push('install');
      return new Promise((resolve, reject) => (finishInstall = (fail) => (fail === undefined ? resolve(null) : reject(fail))));
    },
    async restart() {
      calls.push('restart');
    },
    async openExternal(url) {
      calls.push(`open ${url}`);
    },
    ...options,
  };
  const updates = createUpdateState(deps);
  return { updates, calls, settle: (fail?: unknown) => finishInstall!(fail) };
}

afterEach(() => vi.restoreAllMocks());

describe("the updater's answer", () => {
  it.each([
    ['no update', null, null],
    ['a newer version', OFFER, '1.1.0'],
    ['a newer patch with two digits', { version: '1.0.10' }, '1.0.10'],
    ['a newer major version', { version: '2.0' }, '2.0'],
    ['the running version', { version: '1.0.0' }, null],
    ['the running version written shorter', { version: '1.0' }, null],
    ['an older version', { version: '0.9.12' }, null],
  ])('%s', (_, answer, offered) => {
    expect(readUpdateAnswer(answer, '1.0.0')?.version ?? null).toBe(offered);
  });

  it('keeps the notes as body, the date, and the answer itself', () => {
    expect(readUpdateAnswer(OFFER, '1.0.0')).toEqual({
      currentVersion: '1.0.0',
      version: '1.1.0',
      body: '## Corrigé\n- Le son revient',
      date: '2025-03-01T10:00:00Z',
      rawJson: OFFER,
      manual: false,
    });
    const bare = readUpdateAnswer({ version: '1.1.0', notes: null }, '1.0.0')!;
    expect(bare.body).toBe('');
    expect(bare.date).toBeUndefined();
  });

  it.each([
    ['a copy that replaces itself', { version: '1.1.0', install: 'replace', downloadPage: 'https://x' }, false, undefined],
    ['a package-managed copy', { version: '1.1.0', install: 'manual', downloadPage: PAGE }, true, PAGE],
    ['a package-managed copy without a page', { version: '1.1.0', install: 'manual' }, true, undefined],
    ['an older host that does not say', { version: '1.1.0' }, false, undefined],
  ])('reads how %s is updated', (_, answer, manual, page) => {
    const offered = readUpdateAnswer(answer, '1.0.0')!;
    expect(offered.manual).toBe(manual);
    expect(offered.downloadPage).toBe(page);
  });

  it.each([['a text', 'oops'], ['no version', { notes: 'x' }], ['a version that is not one', { version: 'latest' }], ['a list', []]])(
    'refuses %s',
    (_, answer) => {
      expect(() => readUpdateAnswer(answer, '1.0.0')).toThrow();
    },
  );
});

describe('the check', () => {
  it('asks once inside the host and offers the update', async () => {
    const { updates, calls } = setup();
    await updates.check();
    expect(calls).toEqual(['check']);
    expect(updates.available?.version).toBe('1.1.0');
  });

  it('asks nothing in a plain browser', async () => {
    const { updates, calls } = setup({ inHost: false });
    await updates.check();
    expect(calls).toEqual([]);
    expect(updates.available).toBeNull();
  });

  it('shows the failure of an earlier install of the offered version, and installing again clears it', async () => {
    const detail = 'update: version 1.1.0 was not installed; version 1.0.0 still runs';
    const { updates, calls } = setup({ answer: { ...OFFER, failed: { version: '1.1.0', detail } } });
    await updates.check();
    expect(updates.available?.version).toBe('1.1.0');
    expect(updates.error).toEqual({ key: 'update.errorFailed', params: { detail } });
    expect(updates.installing).toBe(false);
    void updates.install();
    expect(updates.error).toBeNull();
    expect(calls).toEqual(['check', 'install']);

    // A failure that names another version says nothing about this one.
    const other = setup({ answer: { ...OFFER, failed: { version: '1.0.9', detail } } });
    await other.updates.check();
    expect(other.updates.error).toBeNull();
  });

  it('leaves nothing offered when the check fails, with a warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { updates } = setup({ checkForUpdate: () => Promise.reject('network: HTTP 503') });
    await updates.check();
    expect(updates.available).toBeNull();
    expect(warn).toHaveBeenCalledWith('[kalemba] vérification de mise à jour impossible', 'network: HTTP 503');
  });
});

describe('installing', () => {
  it('installs then restarts; a second press meanwhile starts nothing', async () => {
    const { updates, calls, settle } = setup();
    await updates.check();
    void updates.install();
    void updates.install();
    expect(updates.installing).toBe(true);
    settle();
    await flushPromises();
    expect(calls).toEqual(['check', 'install', 'restart']);
  });

  it('does nothing without an update', async () => {
    const { updates, calls } = setup({ answer: null });
    await updates.check();
    await updates.install();
    expect(calls).toEqual(['check']);
    expect(updates.installing).toBe(false);
  });

  it('shows a failure with its first 160 characters and lets the button work again', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { updates, calls, settle } = setup();
    await updates.check();
    const long = `signature: ${'x'.repeat(200)}`;
    const done = updates.install();
    settle(long);
    await done;
    expect(updates.installing).toBe(false);
    expect(updates.error).toEqual({ key: 'update.errorFailed', params: { detail: long.slice(0, 160) } });
    expect(warn).toHaveBeenCalledWith('[kalemba] échec de la mise à jour', long);
    expect(calls).toEqual(['check', 'install']);
    // Pressed again: the error goes while the new attempt runs.
    void updates.install();
    expect(updates.error).toBeNull();
    expect(calls).toEqual(['check', 'install', 'install']);
  });

  it('treats a failed restart like a failed installation', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { updates, settle } = setup({ restart: () => Promise.reject(new Error('restart refused')) });
    await updates.check();
    const done = updates.install();
    settle();
    await done;
    expect(updates.error).toEqual({ key: 'update.errorFailed', params: { detail: 'restart refused' } });
    expect(updates.installing).toBe(false);
  });

  it.each([
    ['a text', 'network: timeout', 'network: timeout'],
    ['an Error', new Error('disk: full'), 'disk: full'],
    ['an object with a message', { message: 'installer: exit 2' }, 'installer: exit 2'],
    ['exactly 160 characters', 'a'.repeat(160), 'a'.repeat(160)],
    ['161 characters', 'b'.repeat(161), 'b'.repeat(160)],
  ])('takes the detail of %s', (_, error, detail) => {
    expect(failureDetail(error)).toBe(detail);
  });

  it('opens the download page on macOS instead of installing', async () => {
    const { updates, calls } = setup({ userAgent: MAC_UA });
    await updates.check();
    await updates.install();
    expect(updates.isMac).toBe(true);
    expect(calls).toEqual(['check', `open ${MAC_DOWNLOAD_PAGE}`]);
    expect(updates.downloadStarted).toBe(true);
    expect(updates.installing).toBe(false);
  });

  it('opens the download page instead of installing where a package manager owns the program', async () => {
    const { updates, calls } = setup({ answer: MANUAL_OFFER });
    await updates.check();
    await updates.install();
    expect(calls).toEqual(['check', `open ${PAGE}`]);
    expect(updates.downloadStarted).toBe(true);
    expect(updates.installing).toBe(false);
    expect(updates.error).toBeNull();
  });

  it('says the page cannot be opened when a manual update has no page', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { updates, calls } = setup({ answer: { version: '1.1.0', install: 'manual' } });
    await updates.check();
    await updates.install();
    expect(calls).toEqual(['check']);
    expect(updates.error).toEqual({ key: 'update.errorOpen' });
    expect(warn).toHaveBeenCalledWith('[kalemba] ouverture du téléchargement impossible', expect.any(Error));
  });

  it('says so on macOS when the page cannot be opened', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { updates } = setup({ userAgent: MAC_UA, openExternal: () => Promise.reject('url_refused') });
    await updates.check();
    await updates.install();
    expect(updates.error).toEqual({ key: 'update.errorOpen' });
    expect(updates.downloadStarted).toBe(false);
    expect(warn).toHaveBeenCalledWith('[kalemba] ouverture du téléchargement impossible', 'url_refused');
  });
});

describe('release notes', () => {
  it.each([
    ['a section and an item', '## Corrigé\n- Le son revient', [{ title: 'Corrigé', items: ['Le son revient'] }]],
    ['no section line', 'Un\n* Deux\n\n  -   Trois  ', [{ title: null, items: ['Un', 'Deux', 'Trois'] }]],
    [
      'items before the first section',
      'Intro\r\n## Ajouté\r\n- A\r\n-B\r\n## Autre chose\r\n- C',
      [
        { title: null, items: ['Intro'] },
        { title: 'Ajouté', items: ['A', 'B'] },
        { title: 'Autre chose', items: ['C'] },
      ],
    ],
    ['only blank lines', '\n  \n', []],
  ])('reads %s', (_, text, sections) => {
    expect(parseReleaseNotes(text)).toEqual(sections);
  });

  it('shows known titles with their emblem and label in the interface language, others as written', () => {
    localStorage.setItem('kalemba.native', 'en');
    forgetSharedStores();
    const notes = '## Corrigé\n- Le son revient\n## Ajouté\n- Un jeu\n## constructor\n- X';
    const wrapper = mount(ReleaseNotes, { props: { notes } });
    expect(wrapper.findAll('[data-test=notes-title]').map((w) => w.text())).toEqual(['🐞 Fixed', '✨ Added', '• constructor']);
    expect(wrapper.findAll('[data-test=notes-item]').map((w) => w.text())).toEqual(['Le son revient', 'Un jeu', 'X']);
    wrapper.unmount();
    localStorage.clear();
    forgetSharedStores();
  });
});

describe('the banner', () => {
  let answer: unknown;
  let install: () => Promise<unknown>;
  beforeEach(() => {
    localStorage.clear();
    forgetSharedStores();
    localStorage.setItem('kalemba.native', 'fr');
    install = () => Promise.reject(`network: ${'é'.repeat(170)}`);
    window.__KALEMBA__ = {
      host: true,
      invoke: () => Promise.reject('unknown'),
      service: (name: string) => {
        if (name === 'updater.check') return Promise.resolve(answer);
        if (name === 'updater.download_and_install') return install();
        return Promise.reject(`unknown: ${name}`);
      },
      Channel: class {} as never,
    };
  });
  afterEach(() => {
    delete window.__KALEMBA__;
    localStorage.clear();
    forgetSharedStores();
  });

  async function show() {
    useUpdates();
    const wrapper = mount(UpdateBanner, { global: { stubs: { RouterLink: true } } });
    await flushPromises();
    return wrapper;
  }

  it('is absent when no update is offered', async () => {
    answer = null;
    const wrapper = await show();
    expect(wrapper.find('[data-test=update-banner]').exists()).toBe(false);
  });

  it('offers the update, opens its notes, and shows a failure cut to 160 characters', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    answer = OFFER;
    const wrapper = await show();
    expect(wrapper.get('[data-test=update-text]').text()).toBe('✨ Nouvelle version de Kalemba disponible (v1.1.0)');
    const button = wrapper.get('[data-test=update-install]');
    expect(button.text()).toBe('Mettre à jour et redémarrer');

    const toggle = wrapper.get('[data-test=update-notes-toggle]');
    expect(toggle.text()).toBe('Voir les nouveautés');
    expect(wrapper.find('[data-test=update-notes]').exists()).toBe(false);
    await toggle.trigger('click');
    expect(toggle.text()).toBe('Masquer les nouveautés');
    expect(wrapper.get('[data-test=update-notes]').text()).toContain('🐞 Corrigé');

    await button.trigger('click');
    await flushPromises();
    const detail = `network: ${'é'.repeat(151)}`;
    expect(wrapper.get('[data-test=update-error]').text()).toBe(
      `— La mise à jour a échoué (${detail}). Réessayez plus tard, ou téléchargez la nouvelle version sur le site de Meltrova.`,
    );
    expect(button.attributes('disabled')).toBeUndefined();
  });

  it('offers the download page where a package manager owns the program, without the disk-image advice', async () => {
    answer = MANUAL_OFFER;
    const opened: unknown[] = [];
    const service = window.__KALEMBA__!.service;
    window.__KALEMBA__!.service = (name: string, args?: unknown) => {
      if (name === 'opener.open_url') return Promise.resolve(opened.push(args)).then(() => null);
      return service(name, args as never);
    };
    const wrapper = await show();
    const button = wrapper.get('[data-test=update-install]');
    expect(button.text()).toBe('Télécharger la mise à jour');
    await button.trigger('click');
    await flushPromises();
    expect(opened).toEqual([{ url: PAGE }]);
    expect(wrapper.find('[data-test=update-started]').exists()).toBe(false);
    expect(wrapper.find('[data-test=update-error]').exists()).toBe(false);
  });

  it('reads "Installation…" and is disabled while installing; no notes button for empty notes', async () => {
    answer = { version: '1.2.0', notes: '' };
    install = () => new Promise(() => {});
    const wrapper = await show();
    expect(wrapper.find('[data-test=update-notes-toggle]').exists()).toBe(false);
    await wrapper.get('[data-test=update-install]').trigger('click');
    const button = wrapper.get('[data-test=update-install]');
    expect(button.text()).toBe('Installation…');
    expect(button.attributes('disabled')).toBeDefined();
  });
});
