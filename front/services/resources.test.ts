import { describe, expect, it } from 'vitest';
import {
  createResourceManager,
  MODEL_KEY,
  RETRY_FIRST_MS,
  RETRY_MAX_MS,
  sizeText,
  versionAtLeast,
  voicePackKeys,
  type CatalogEntry,
  type Installed,
  type Progress,
  type ResourceHost,
} from './resources';

const entry = (size: number, version = 1, extra: Partial<CatalogEntry> = {}): CatalogEntry => ({
  version,
  size,
  sha256: 'a'.repeat(64),
  url: '/api/resources/x',
  minAppVersion: null,
  ...extra,
});

interface Call {
  name: string;
  args: Record<string, unknown>;
}

/** A scripted host: catalogue and installed list as given, downloads held until settled. */
type CatalogAnswer = Record<string, CatalogEntry> | string;
function fakeHost(catalogue: CatalogAnswer | (() => CatalogAnswer), installed: Record<string, Installed> = {}) {
  const calls: Call[] = [];
  const downloads: Array<{ key: string; send: (p: Progress) => void; ok: () => void; fail: (e: string) => void }> = [];
  const channels: Array<{ onmessage: (m: Progress) => void; closed: boolean }> = [];
  const files: Record<string, ArrayBuffer> = {};
  const host: ResourceHost = {
    available: true,
    invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
      calls.push({ name, args });
      switch (name) {
        case 'resources_catalog': {
          const catalog = typeof catalogue === 'function' ? catalogue() : catalogue;
          return typeof catalog === 'string' ? Promise.reject(catalog) : Promise.resolve(structuredClone(catalog) as T);
        }
        case 'resources_installed':
          return Promise.resolve(structuredClone(installed) as T);
        case 'read_resource': {
          const bytes = files[args.key as string];
          return bytes ? Promise.resolve(bytes as T) : Promise.reject('not_installed');
        }
        case 'download_resource':
          return new Promise<T>((resolve, reject) => {
            const channel = args.onProgress as unknown as { onmessage: (m: Progress) => void };
            downloads.push({
              key: args.key as string,
              send: (p) => channel.onmessage(p),
              ok: () => {
                const e = args.entry as CatalogEntry;
                installed[args.key as string] = { version: e.version, sha256: e.sha256 };
                resolve(null as T);
              },
              fail: (e) => reject(e),
            });
          });
        default:
          return Promise.reject(`unknown_command: ${name}`);
      }
    },
    channel<T>(onmessage: (m: T) => void) {
      const c = { onmessage: onmessage as unknown as (m: Progress) => void, closed: false, close: () => (c.closed = true) };
      channels.push(c);
      return c;
    },
  };
  const named = (name: string) => calls.filter((c) => c.name === name);
  return { host, calls, downloads, channels, files, named };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('versions', () => {
  it.each([
    ['1.0.0', '1.0.1', false],
    ['1.0.0', '1.0', true],
    ['1.0.0', '1.0.0', true],
    ['1.0.0', '0.9.12', true],
    ['1.0', '1.0.0', true],
    ['1.10.0', '1.9.0', true],
    ['1.2.0', '1.x', true],
    ['1.0.0', '1.x.5', false],
    ['2.beta', '2.7', true],
  ])('%s is at least %s: %s', (a, b, yes) => {
    expect(versionAtLeast(a, b)).toBe(yes);
  });

  it('hides a catalogue entry that asks for a later application version', async () => {
    const { host } = fakeHost({
      a: entry(1, 1, { minAppVersion: '1.0.1' }),
      b: entry(1, 1, { minAppVersion: '0.9.12' }),
      c: entry(1, 1, { minAppVersion: '' }),
      d: entry(1),
    });
    const store = createResourceManager(host, '1.0.0');
    await store.loadCatalog();
    expect(['a', 'b', 'c', 'd'].map((k) => store.entry(k) !== undefined)).toEqual([false, true, true, true]);
    expect(store.sizeOf(['a', 'b'])).toBe(1);
  });
});

describe('sizes and progress', () => {
  it('combines installed, downloading and missing parts of a voice pack (the 51 % case)', async () => {
    const [index, data] = voicePackKeys('fr');
    const { host, downloads } = fakeHost({ [index]: entry(20_000), [data]: entry(980_000) }, { [index]: { version: 1, sha256: 'x' } });
    const store = createResourceManager(host, '1.0.0');
    const done = store.ensure([index, data]);
    await settle();
    expect(downloads.map((d) => d.key)).toEqual([data]);
    expect(store.percentOf([index, data])).toBe(2); // the index alone: 20 000 of 1 000 000
    downloads[0].send({ downloaded: 490_000, total: 980_000 });
    expect(store.percentOf([index, data])).toBe(51);
    expect(store.sizeOf([index, data])).toBe(1_000_000);
    expect(store.isDownloading([index, data])).toBe(true);
    downloads[0].ok();
    expect(await done).toBe(true);
    expect(store.percentOf([index, data])).toBe(100);
    expect(store.isDownloading([index, data])).toBe(false);
  });

  it('gives 0 for keys the catalogue does not offer, or before it is loaded', async () => {
    const { host } = fakeHost({ other: entry(5) });
    const store = createResourceManager(host, '1.0.0');
    expect(store.percentOf(['nope'])).toBe(0);
    await store.loadCatalog();
    expect(store.percentOf(['nope', 'also'])).toBe(0);
    expect(store.sizeOf(['nope', 'also'])).toBe(0);
  });

  it.each([
    [13_107_200, 'fr-FR', '12,5'],
    [13_107_200, 'en-GB', '12.5'],
    [13_107_200, 'de-DE', '12,5'],
    [483_183_820, 'fr-FR', '461'],
    [12_582_912, 'en-GB', '12'],
    [104_333_312, 'en-GB', '99.5'],
    [0, 'fr-FR', '0'],
  ])('size text of %i bytes in %s is %s', (bytes, locale, text) => {
    expect(sizeText(bytes, locale)).toBe(text);
  });
});

describe('ensure', () => {
  it.each([
    [2, 2, 0],
    [2, 3, 1],
  ])('installed version %i, catalogue version %i: %i download(s)', async (have, offered, count) => {
    const { host, downloads, named } = fakeHost({ [MODEL_KEY]: entry(10, offered) }, { [MODEL_KEY]: { version: have, sha256: 'x' } });
    const store = createResourceManager(host, '1.0.0');
    const done = store.ensure([MODEL_KEY]);
    await settle();
    downloads.forEach((d) => d.ok());
    expect(await done).toBe(true);
    expect(named('download_resource')).toHaveLength(count);
    expect(store.installed[MODEL_KEY].version).toBe(offered);
    expect(store.revision).toBe(count);
  });

  it('two callers share one host download per key, keys one after another', async () => {
    const keys = voicePackKeys('en');
    const { host, downloads, named } = fakeHost({ [keys[0]]: entry(10), [keys[1]]: entry(20) });
    const store = createResourceManager(host, '1.0.0');
    const first = store.ensure(keys);
    const second = store.ensure(keys);
    await settle();
    expect(downloads.map((d) => d.key)).toEqual([keys[0]]); // the second key waits for the first
    downloads[0].ok();
    await settle();
    expect(downloads.map((d) => d.key)).toEqual(keys);
    downloads[1].ok();
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(named('download_resource').map((c) => c.args.key)).toEqual(keys);
    expect(named('resources_catalog')).toHaveLength(1);
    // the entry goes to the host as received, with the channel
    expect(named('download_resource')[0].args.entry).toEqual(entry(10));
  });

  it('stores the error of a failed download, goes on with the next key, and a retry clears it', async () => {
    const keys = voicePackKeys('fr');
    const { host, downloads, channels } = fakeHost({ [keys[0]]: entry(10), [keys[1]]: entry(20) });
    const store = createResourceManager(host, '1.0.0');
    const done = store.ensure(keys);
    await settle();
    downloads[0].fail('network: incomplete');
    await settle();
    downloads[1].ok();
    expect(await done).toBe(false);
    expect(store.errorOf(keys)).toBe('network: incomplete');
    expect(store.errors[keys[1]]).toBeUndefined();
    expect(channels.every((c) => c.closed)).toBe(true);

    const again = store.ensure(keys);
    await settle();
    expect(store.errorOf(keys)).toBeUndefined(); // cleared while the new download runs
    expect(store.isDownloading(keys)).toBe(true);
    downloads[2].ok();
    expect(await again).toBe(true);
  });

  it('ignores progress that arrives after the download ended', async () => {
    const { host, downloads } = fakeHost({ k: entry(100) });
    const store = createResourceManager(host, '1.0.0');
    const done = store.ensure(['k']);
    await settle();
    downloads[0].send({ downloaded: 50, total: 100 });
    expect(store.progress.k).toEqual({ downloaded: 50, total: 100 });
    downloads[0].ok();
    await done;
    downloads[0].send({ downloaded: 100, total: 100 });
    expect(store.progress.k).toBeUndefined();
  });

  it('asks for the catalogue again after a failure, and never after a success', async () => {
    let answer: CatalogAnswer = 'network: HTTP 503';
    const { host, named } = fakeHost(() => answer);
    const store = createResourceManager(host, '1.0.0');
    await store.loadCatalog();
    expect(store.catalog).toBeNull();
    answer = { k: entry(3) };
    await Promise.all([store.loadCatalog(), store.loadCatalog()]);
    await store.loadCatalog();
    expect(store.entry('k')).toEqual(entry(3));
    expect(named('resources_catalog')).toHaveLength(2);
  });
});

describe('retry after a failure', () => {
  it('after an offline start, tries again only once the wait is over, doubling it at each failure', async () => {
    const keys = voicePackKeys('fr');
    let answer: CatalogAnswer = 'network: connect';
    let clock = 1_000_000;
    const { host, named, downloads } = fakeHost(() => answer);
    const store = createResourceManager(host, '1.0.0', () => clock);
    expect(await store.ensure(keys)).toBe(false);
    expect(store.catalogError).toBe('network: connect');
    expect(store.retryAt).toBe(clock + RETRY_FIRST_MS);

    // Too early: nothing is asked. Then a try that fails again waits twice as long.
    expect(await store.retry(keys)).toBe(false);
    clock += RETRY_FIRST_MS;
    expect(await store.retry(keys)).toBe(true);
    expect(named('resources_catalog')).toHaveLength(2);
    expect(store.retryAt).toBe(clock + 2 * RETRY_FIRST_MS);

    // The learner's click does not wait; the server is back and both files download.
    answer = { [keys[0]]: entry(10), [keys[1]]: entry(20) };
    const retried = store.retry(keys, { force: true });
    await settle();
    expect(store.catalogError).toBeNull();
    downloads[0].ok();
    await settle();
    downloads[1].ok();
    expect(await retried).toBe(true);
    expect(store.allInstalled(keys)).toBe(true);
    expect(store.retryAt).toBe(0);
    // Installed: nothing more to try.
    expect(await store.retry(keys, { force: true })).toBe(false);
  });

  it('tries a failed download again, and leaves alone keys that never failed', async () => {
    const keys = voicePackKeys('en');
    const clock = 5;
    const { host, downloads, named } = fakeHost({ [keys[0]]: entry(10), [keys[1]]: entry(20) });
    const store = createResourceManager(host, '1.0.0', () => clock);
    expect(await store.retry(voicePackKeys('de'), { force: true })).toBe(false);
    expect(named('resources_installed')).toHaveLength(1); // only the first one, at creation

    const first = store.ensure(keys);
    await settle();
    downloads[0].ok();
    await settle();
    downloads[1].fail('network: incomplete');
    expect(await first).toBe(false);
    expect(store.retryAt).toBe(clock + RETRY_FIRST_MS);
    const again = store.retry(keys, { force: true });
    await settle();
    expect(downloads.map((d) => d.key)).toEqual([keys[0], keys[1], keys[1]]);
    downloads[2].ok();
    expect(await again).toBe(true);
    expect(store.errorOf(keys)).toBeUndefined();
  });

  it('waits at most the longest delay', async () => {
    let clock = 0;
    const { host } = fakeHost('network: connect');
    const store = createResourceManager(host, '1.0.0', () => clock);
    for (let i = 0; i < 12; i++) {
      await store.retry(['k'], { force: true });
      await store.loadCatalog();
      clock += 1;
    }
    expect(store.retryAt - clock).toBeLessThanOrEqual(RETRY_MAX_MS);
    expect(store.retryAt - clock).toBeGreaterThan(RETRY_MAX_MS - 20);
  });
});

describe('reading and the host flag', () => {
  it('reads installed files and gives nothing for a rejected read', async () => {
    const { host, files } = fakeHost({});
    files['voices/fr.json'] = new TextEncoder().encode('{}').buffer as ArrayBuffer;
    const store = createResourceManager(host, '1.0.0');
    expect(new Uint8Array((await store.read('voices/fr.json'))!)).toEqual(new TextEncoder().encode('{}'));
    expect(await store.read('voices/fr.bin')).toBeNull();
  });

  it('is ready after the first installed list; outside the host it is unavailable and ready at once', async () => {
    const { host } = fakeHost({}, { a: { version: 1, sha256: 'x' } });
    const inside = createResourceManager(host, '1.0.0');
    expect(inside.ready).toBe(false);
    await settle();
    expect(inside.ready).toBe(true);
    expect(inside.isInstalled('a')).toBe(true);

    const outside = createResourceManager({ ...host, available: false }, '1.0.0');
    expect([outside.available, outside.ready]).toEqual([false, true]);
    expect(await outside.ensure(['a'])).toBe(false);
    expect(await outside.read('a')).toBeNull();
    await outside.loadCatalog();
    expect(outside.catalog).toBeNull();
  });

  it('ensure fails with the error of an unreadable installed list, ready all the same', async () => {
    const { host } = fakeHost({});
    const invoke = host.invoke.bind(host);
    host.invoke = <T>(name: string, args?: Record<string, unknown>) =>
      name === 'resources_installed' ? Promise.reject('state_locked') : invoke<T>(name, args);
    const store = createResourceManager(host, '1.0.0');
    await expect(store.ensure(['k'])).rejects.toBe('state_locked');
    expect(store.ready).toBe(true);
  });
});
