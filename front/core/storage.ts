// Learner data in the web view's local storage: one entry per value under a key beginning
// "kalemba.", encoded after the type of its default, written at every change, the default
// written at the first read, and unreadable texts replaced by the default in memory.
import { useEventListener, useStorage, type Serializer } from '@vueuse/core';
import { effectScope, type EffectScope, type Ref } from 'vue';

export interface StoredOptions {
  /** Read as the default with the stored object's top-level fields laid over it. */
  merged?: boolean;
  /** Follow changes that another window makes to the same key (default true). */
  listen?: boolean;
  /** The value may be none: the entry is removed then, and a missing or empty entry reads as none. */
  nullable?: boolean;
}

/** A stored text that cannot be read back as a value of the default's type. */
class UnreadableValue extends Error {}

type Kind = 'boolean' | 'number' | 'string' | 'array' | 'object' | 'null' | 'other';

function kindOf(value: unknown): Kind {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  const type = typeof value;
  if (type === 'boolean' || type === 'number' || type === 'string' || type === 'object') return type;
  return 'other';
}

function parseJson(raw: string): unknown {
  try {
    return JSON.parse(raw);
  } catch {
    throw new UnreadableValue();
  }
}

/**
 * Lays the stored object's top-level fields over a fresh default. A field whose kind differs
 * from the default's (a hand-edited `words: null`) keeps the default, so that the code reading
 * it never meets a value of another shape.
 */
function mergeFields<T>(key: string, stored: Record<string, unknown>, defaults: T): T {
  const merged: Record<string, unknown> = { ...(defaults as Record<string, unknown>), ...stored };
  for (const [field, value] of Object.entries(defaults as Record<string, unknown>)) {
    if (Object.hasOwn(stored, field) && kindOf(stored[field]) !== kindOf(value)) {
      console.error(`[kalemba] champ « ${field} » illisible dans « ${key} » : valeur par défaut utilisée`);
      merged[field] = value;
    }
  }
  return merged as T;
}

function serializerFor<T>(key: string, defaults: () => T, options: StoredOptions): Serializer<T> {
  const sample = defaults();
  const kind = kindOf(sample);
  const json = (value: T) => JSON.stringify(value);
  if (options.nullable) {
    return {
      read(raw) {
        if (raw === '') return null as T;
        const value = parseJson(raw);
        if (value !== null && kindOf(value) !== 'object') throw new UnreadableValue();
        return value as T;
      },
      write: json,
    };
  }
  switch (kind) {
    case 'boolean':
      return { read: (raw) => (raw === 'true') as T, write: (value) => String(value) };
    case 'number':
      return {
        read(raw) {
          const value = Number.parseFloat(raw);
          if (!Number.isFinite(value)) throw new UnreadableValue();
          return value as T;
        },
        write: (value) => String(value),
      };
    case 'string':
      return { read: (raw) => raw as T, write: (value) => String(value) };
    case 'array':
    case 'object':
      return {
        read(raw) {
          const value = parseJson(raw);
          if (kindOf(value) !== kind) throw new UnreadableValue();
          return options.merged ? mergeFields(key, value as Record<string, unknown>, defaults()) : (value as T);
        },
        write: json,
      };
    default:
      throw new Error(`no storage encoding for the default of ${key}`);
  }
}

function reportError(key: string) {
  return (error: unknown) => {
    if (error instanceof UnreadableValue) {
      console.error(`[kalemba] valeur illisible pour « ${key} » : valeur par défaut utilisée`);
    } else {
      console.error(`[kalemba] stockage local inaccessible pour « ${key} »`, error);
    }
  };
}

// Every stored value and every store is one shared instance, created on first use inside a
// scope of its own, so that a page that happens to ask first does not take its watchers down
// with it when it goes.
let scope: EffectScope | null = null;
const instances = new Map<string, Ref<unknown>>();

/**
 * Runs `create` in the detached scope of the shared stores: watchers and computed values made
 * there live as long as the application, whoever asks first.
 */
export function inSharedScope<T>(create: () => T): T {
  scope ??= effectScope(true);
  return scope.run(create) as T;
}

/**
 * The shared reactive value of a storage key. The first caller fixes the default; every
 * change, however deep, is written at once (synchronously).
 */
export function storedRef<T>(key: string, defaults: () => T, options: StoredOptions = {}): Ref<T> {
  const existing = instances.get(key);
  if (existing) return existing as Ref<T>;
  const serializer = serializerFor(key, defaults, options);
  const onError = reportError(key);
  const value = inSharedScope(() => {
    // useStorage's own following of other windows pauses its writer until the next tick after
    // every write it announces, which would drop a second change made in the same tick (the
    // XP and the streak of one answer); other windows are followed here instead.
    const data = useStorage<T>(key, defaults, undefined, {
      flush: 'sync',
      deep: true,
      writeDefaults: true,
      mergeDefaults: false,
      listenToStorageChanges: false,
      serializer,
      onError,
    });
    if (options.listen ?? true) followOtherWindows<T>(key, data as Ref<T>, defaults, serializer, onError);
    return data;
  });
  instances.set(key, value as Ref<unknown>);
  return value;
}

function followOtherWindows<T>(
  key: string,
  data: Ref<T>,
  defaults: () => T,
  serializer: Serializer<T>,
  onError: (error: unknown) => void,
): void {
  if (typeof window === 'undefined') return;
  useEventListener(
    window,
    'storage',
    (event: StorageEvent) => {
      if (event.storageArea !== window.localStorage) return;
      if (event.key !== null && event.key !== key) return;
      const raw = event.key === null ? null : event.newValue;
      try {
        // The announcement of this page's own write carries the value already held.
        if (raw !== null && raw === serializer.write(data.value)) return;
        data.value = raw === null ? defaults() : serializer.read(raw);
      } catch (error) {
        onError(error);
      }
    },
    { passive: true },
  );
}

const stores = new Map<string, unknown>();

/** The one instance of a store (settings, progress, ...), created on first use. */
export function sharedStore<T>(name: string, create: () => T): T {
  if (!stores.has(name)) stores.set(name, inSharedScope(create));
  return stores.get(name) as T;
}

/** Drops every shared store and stored value, so that the next use reads the storage afresh (tests). */
export function forgetSharedStores(): void {
  scope?.stop();
  scope = null;
  instances.clear();
  stores.clear();
}

// ---- The keys and their defaults ----------------------------------------------------------

export const storageKeys = {
  native: 'kalemba.native',
  target: 'kalemba.target',
  uiLang: 'kalemba.uilang',
  sound: 'kalemba.sound',
  autoSpeak: 'kalemba.autospeak',
  speechRate: 'kalemba.rate',
  dailyGoal: 'kalemba.goal',
  reminder: 'kalemba.reminder',
  progress: 'kalemba.progress',
  lists: 'kalemba.lists',
  placement: 'kalemba.placement',
  cardsReverse: 'kalemba.cards.reverse',
  translateMode: 'kalemba.translate.mode',
  productionMode: 'kalemba.production.mode',
} as const;

/** The games that remember their last theme, each under "kalemba.theme.<game>". */
export const themeGames = [
  'cartes',
  'liens',
  'memoire',
  'traduction',
  'ecoute',
  'dictee',
  'production',
  'production-phrases',
  'grammaire',
] as const;

export interface ReminderSettings {
  enabled: boolean;
  hour: number;
  minute: number;
  /** Local day key of the last reminder shown, "" before the first. */
  lastNotifiedDay: string;
}

export function defaultReminder(): ReminderSettings {
  return { enabled: false, hour: 18, minute: 0, lastNotifiedDay: '' };
}

/** The adopted placement result. */
export interface StoredPlacement {
  start: string;
  skipped: string[];
  at: number;
}

export function themeKey(game: string): string {
  return `kalemba.theme.${game}`;
}

/** The theme a game starts on: the grammar game's first topic, else the basics. */
export function defaultTheme(game: string): string {
  return game === 'grammaire' ? 'articles' : 'bases';
}

export function storedTheme(game: string): Ref<string> {
  return storedRef(themeKey(game), () => defaultTheme(game));
}

export function storedReminder(): Ref<ReminderSettings> {
  return storedRef(storageKeys.reminder, defaultReminder, { merged: true });
}

/** The raw custom lists; their store repairs them when it loads them. */
export function storedLists(): Ref<unknown[]> {
  return storedRef<unknown[]>(storageKeys.lists, () => [], { listen: false });
}

export function storedPlacement(): Ref<StoredPlacement | null> {
  return storedRef<StoredPlacement | null>(storageKeys.placement, () => null, { nullable: true });
}

export function storedCardsReverse(): Ref<boolean> {
  return storedRef(storageKeys.cardsReverse, () => false);
}

export function storedTranslateMode(): Ref<string> {
  return storedRef(storageKeys.translateMode, () => 'assemble');
}

export function storedProductionMode(): Ref<string> {
  return storedRef(storageKeys.productionMode, () => 'mots');
}
