// The front end's store of downloadable resources (the speech model, the voice packs): the
// server's catalogue, what is installed and in which version, the running downloads with
// their progress, and the last error of each resource. Every host call about resources goes
// through here. Outside the host window nothing is available and nothing is ever downloaded.
import { reactive, toRaw } from 'vue';
import { createChannel, invoke, isHost } from '@core/host';
import { appVersion as configuredVersion, compareVersions } from '@core/release';
import { sharedStore } from '@core/storage';

export const MODEL_KEY = 'whisper/ggml-small.bin';
export const MEGABYTE = 1_048_576;
/** The wait before the first retry after a failure; it doubles with each failure after it. */
export const RETRY_FIRST_MS = 2_000;
/** The longest wait between two retries. */
export const RETRY_MAX_MS = 300_000;

/** The two resources of a language's voice pack: the index, then the clip data. */
export function voicePackKeys(lang: string): [string, string] {
  return [`voices/${lang}.json`, `voices/${lang}.bin`];
}

export interface CatalogEntry {
  version: number;
  size: number;
  sha256: string;
  url: string;
  minAppVersion?: string | null;
}

export interface Installed {
  version: number;
  sha256: string;
}

export interface Progress {
  downloaded: number;
  total: number;
}

/** What the store needs from the host; tests pass a double. */
export interface ResourceHost {
  readonly available: boolean;
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  /** A progress channel, passed as a command argument. */
  channel<T>(onmessage: (message: T) => void): { close(): void };
}

export const browserHost: ResourceHost = {
  get available() {
    return isHost();
  },
  invoke: (name, args) => invoke(name, args),
  channel: (onmessage) => createChannel(onmessage),
};

/**
 * Whether dotted version `a` is at least `b`: compared piece by piece from the left, a missing
 * piece counting as 0 and a piece that is not a number equal to anything (1.0 is at least 1.0.0).
 */
export function versionAtLeast(a: string, b: string): boolean {
  const pa = a.split('.');
  const pb = b.split('.');
  const numeric = (s: string | undefined) => s === undefined || /^\d+$/.test(s.trim());
  // Pieces that cannot be compared are made equal before the usual comparison.
  const length = Math.max(pa.length, pb.length);
  const ka: string[] = [];
  const kb: string[] = [];
  for (let i = 0; i < length; i++) {
    const comparable = numeric(pa[i]) && numeric(pb[i]);
    ka.push(comparable ? String(Number(pa[i] ?? 0)) : '0');
    kb.push(comparable ? String(Number(pb[i] ?? 0)) : '0');
  }
  return compareVersions(ka.join('.'), kb.join('.')) >= 0;
}

/**
 * A byte count in megabytes for display, in the number format of `locale`: one decimal at most
 * below 100, none from 100 up ("12,5" in French, "12.5" in English, "461", "12").
 */
export function sizeText(bytes: number, locale: string): string {
  const mb = bytes / MEGABYTE;
  const digits = mb < 100 ? 1 : 0;
  try {
    return new Intl.NumberFormat(locale, { maximumFractionDigits: digits, minimumFractionDigits: 0 }).format(mb);
  } catch {
    // A platform without that locale: the plain form, with the decimal comma of the
    // interface languages that write one.
    const factor = 10 ** digits;
    const text = String(Math.round(mb * factor) / factor);
    return /^(fr|it|es|de)\b/i.test(locale) ? text.replace('.', ',') : text;
  }
}

export interface ResourceManager {
  readonly available: boolean;
  readonly ready: boolean;
  readonly catalog: Readonly<Record<string, CatalogEntry>> | null;
  readonly installed: Readonly<Record<string, Installed>>;
  readonly progress: Readonly<Record<string, Progress>>;
  readonly errors: Readonly<Record<string, string>>;
  readonly revision: number;
  /** Whether a catalogue request is under way. */
  readonly catalogLoading: boolean;
  /** The rejection text of the last catalogue request when it failed, until one succeeds. */
  readonly catalogError: string | null;
  /** The earliest time `retry` tries again without being forced (0: at once). */
  readonly retryAt: number;
  loadCatalog(): Promise<void>;
  refreshInstalled(): Promise<void>;
  entry(key: string): CatalogEntry | undefined;
  isInstalled(key: string): boolean;
  allInstalled(keys: readonly string[]): boolean;
  isDownloading(keys: readonly string[]): boolean;
  errorOf(keys: readonly string[]): string | undefined;
  sizeOf(keys: readonly string[]): number;
  percentOf(keys: readonly string[]): number;
  ensure(keys: readonly string[]): Promise<boolean>;
  /**
   * `ensure` again for keys that could not be installed (the catalogue or a download failed),
   * not before `retryAt` unless forced; true when it ran.
   */
  retry(keys: readonly string[], options?: { force?: boolean }): Promise<boolean>;
  read(key: string): Promise<ArrayBuffer | null>;
}

// `in` is what the reactive maps follow; `hasOwn` keeps inherited names out.
const owns = (map: object, key: string) => key in map && Object.hasOwn(map, key);

const errorText = (error: unknown) => (typeof error === 'string' ? error : error instanceof Error ? error.message : String(error));

export function createResourceManager(
  host: ResourceHost = browserHost,
  appVersion: string = configuredVersion || '0.0.0',
  now: () => number = Date.now,
): ResourceManager {
  const available = host.available;
  const state = reactive({
    ready: !available,
    catalog: null as Record<string, CatalogEntry> | null,
    installed: {} as Record<string, Installed>,
    progress: {} as Record<string, Progress>,
    errors: {} as Record<string, string>,
    revision: 0,
    catalogLoading: false,
    catalogError: null as string | null,
    retryAt: 0,
  });
  // Consecutive failures (catalogue or download) since the last successful download: each
  // one doubles the wait before the next retry.
  let failures = 0;
  const failed = () => {
    failures++;
    state.retryAt = now() + Math.min(RETRY_MAX_MS, RETRY_FIRST_MS * 2 ** (failures - 1));
  };
  const running = new Map<string, Promise<boolean>>();
  // Keys an `ensure` asked for and could not install: what `retry` tries again.
  const unfinished = new Set<string>();
  let catalogRequest: Promise<void> | null = null;

  function loadCatalog(): Promise<void> {
    if (!available) return Promise.resolve();
    if (catalogRequest) return catalogRequest;
    state.catalogLoading = true;
    const request = host.invoke<Record<string, CatalogEntry>>('resources_catalog').then(
      (catalog) => {
        state.catalog = catalog && typeof catalog === 'object' ? catalog : {};
        state.catalogLoading = false;
        state.catalogError = null;
      },
      (error) => {
        console.error(`[kalemba] catalogue des ressources inaccessible : ${errorText(error)}`);
        if (catalogRequest === request) catalogRequest = null;
        state.catalogLoading = false;
        state.catalogError = errorText(error);
        failed();
      },
    );
    catalogRequest = request;
    return request;
  }

  async function refreshInstalled(): Promise<void> {
    if (!available) return;
    try {
      const installed = await host.invoke<Record<string, Installed>>('resources_installed');
      state.installed = installed && typeof installed === 'object' ? installed : {};
    } finally {
      state.ready = true;
    }
  }

  function entry(key: string): CatalogEntry | undefined {
    const found = state.catalog && owns(state.catalog, key) ? state.catalog[key] : undefined;
    if (!found) return undefined;
    const min = found.minAppVersion;
    if (min === undefined || min === null || min === '') return found;
    return versionAtLeast(appVersion, min) ? found : undefined;
  }

  const isInstalled = (key: string) => owns(state.installed, key);

  function download(key: string, found: CatalogEntry): Promise<boolean> {
    const already = running.get(key);
    if (already) return already;
    delete state.errors[key];
    state.progress[key] = { downloaded: 0, total: found.size };
    let finish!: (ok: boolean) => void;
    const result = new Promise<boolean>((resolve) => (finish = resolve));
    running.set(key, result);
    void (async () => {
      let channel: { close(): void } | undefined;
      try {
        // A message that arrives after the download ended must not bring its progress back.
        channel = host.channel<Progress>((message) => {
          if (running.get(key) === result) {
            state.progress[key] = { downloaded: message.downloaded, total: message.total };
          }
        });
        await host.invoke('download_resource', { key, entry: toRaw(found), onProgress: channel });
        state.installed = { ...state.installed, [key]: { version: found.version, sha256: found.sha256 } };
        state.revision++;
        failures = 0;
        state.retryAt = 0;
        return true;
      } catch (error) {
        state.errors[key] = errorText(error);
        failed();
        return false;
      } finally {
        channel?.close();
        delete state.progress[key];
        running.delete(key);
      }
    })().then(finish);
    return result;
  }

  async function ensure(keys: readonly string[]): Promise<boolean> {
    if (!available) return false;
    await Promise.all([refreshInstalled(), loadCatalog()]);
    for (const key of keys) {
      const found = entry(key);
      if (!found) continue;
      const have = state.installed[key];
      if (!have || have.version < found.version) await download(key, found);
    }
    for (const key of keys) {
      if (isInstalled(key)) unfinished.delete(key);
      else unfinished.add(key);
    }
    return keys.every(isInstalled);
  }

  async function retry(keys: readonly string[], options: { force?: boolean } = {}): Promise<boolean> {
    if (!available || keys.every(isInstalled) || keys.some((key) => running.has(key))) return false;
    const hasFailed = state.catalogError !== null || keys.some((key) => owns(state.errors, key) || unfinished.has(key));
    if (!hasFailed || (!options.force && now() < state.retryAt)) return false;
    const before = failures;
    // A try that installs nothing without failing (the server offers no such resource) waits too.
    if (!(await ensure(keys)) && failures === before) failed();
    return true;
  }

  async function read(key: string): Promise<ArrayBuffer | null> {
    if (!available) return null;
    try {
      const bytes = await host.invoke<ArrayBuffer>('read_resource', { key });
      return bytes instanceof ArrayBuffer ? bytes : null;
    } catch {
      return null;
    }
  }

  function percentOf(keys: readonly string[]): number {
    let total = 0;
    let done = 0;
    for (const key of keys) {
      const found = entry(key);
      if (!found) continue;
      total += found.size;
      const progress = state.progress[key];
      if (progress) done += progress.downloaded;
      else if (isInstalled(key)) done += found.size;
    }
    return total > 0 ? Math.floor((done * 100) / total) : 0;
  }

  if (available) {
    refreshInstalled().catch((error) => console.error(`[kalemba] liste des ressources installées illisible : ${errorText(error)}`));
  }

  return {
    available,
    get ready() {
      return state.ready;
    },
    get catalog() {
      return state.catalog;
    },
    get installed() {
      return state.installed;
    },
    get progress() {
      return state.progress;
    },
    get errors() {
      return state.errors;
    },
    get revision() {
      return state.revision;
    },
    get catalogLoading() {
      return state.catalogLoading;
    },
    get catalogError() {
      return state.catalogError;
    },
    get retryAt() {
      return state.retryAt;
    },
    loadCatalog,
    refreshInstalled,
    entry,
    isInstalled,
    allInstalled: (keys) => keys.every(isInstalled),
    isDownloading: (keys) => keys.some((key) => owns(state.progress, key)),
    errorOf(keys) {
      for (const key of keys) if (owns(state.errors, key)) return state.errors[key];
      return undefined;
    },
    sizeOf: (keys) => keys.reduce((sum, key) => sum + (entry(key)?.size ?? 0), 0),
    percentOf,
    ensure,
    retry,
    read,
  };
}

/** The resource store of the application, created on first use. */
export function useResources(): ResourceManager {
  return sharedStore('resources', () => createResourceManager());
}

/** The speaking exercise can run: outside the host, or once the speech model is installed. */
export function speechModelReady(store: ResourceManager): boolean {
  return !store.available || store.isInstalled(MODEL_KEY);
}

/**
 * What the speaking page does when shown: load the catalogue and, when the model is already
 * installed, make sure it is the catalogue's version (a newer one downloads in the background).
 */
export async function checkSpeechModel(store: ResourceManager): Promise<void> {
  await store.loadCatalog();
  if (store.isInstalled(MODEL_KEY)) {
    await store.ensure([MODEL_KEY]).catch(() => false);
  }
}
