// Application updates: once at start, inside the host window, the updater is asked whether a
// newer version is published; the banner under the header offers it. Where the learner may
// replace the executable, the updater downloads, verifies and installs it and the application
// restarts; on macOS, and where a package manager owns the executable (the host says "manual"),
// the maker's download page opens in the browser instead.
import { reactive } from 'vue';
import { openExternal } from '@core/external';
import { isHost, service } from '@core/host';
import type { MessageParams } from '@core/messages';
import { appVersion, compareVersions } from '@core/release';
import { sharedStore } from '@core/storage';
import { isMacUserAgent } from './reminder';

export const MAC_DOWNLOAD_PAGE = 'https://kalemba.meltrova.be/telechargement/kalemba?platform=mac';
export const DETAIL_LENGTH = 160;

/** The update offered by the check. */
export interface UpdateDescriptor {
  /** The running version. */
  currentVersion: string;
  /** The offered version. */
  version: string;
  /** Publication date, when the server gives one. */
  date?: string;
  /** Release notes, possibly empty. */
  body: string;
  /** The updater's answer as received. */
  rawJson: Record<string, unknown>;
  /** This copy cannot replace itself (a package manager owns it): the download page is offered. */
  manual: boolean;
  /** The page to open for a manual update, when the host gives one. */
  downloadPage?: string;
  /** What the host knows of an earlier attempt to install this version that did not take. */
  failedDetail?: string;
}

export interface UpdateError {
  key: string;
  params?: MessageParams;
}

export interface UpdateState {
  readonly available: UpdateDescriptor | null;
  readonly installing: boolean;
  readonly error: UpdateError | null;
  readonly downloadStarted: boolean;
  readonly isMac: boolean;
  /** Asks the updater once; the state does it by itself when created inside the host. */
  check(): Promise<void>;
  install(): Promise<void>;
}

/** What the update state needs from the platform; tests pass doubles. */
export interface UpdateDeps {
  inHost: boolean;
  userAgent: string;
  appVersion: string;
  /** The updater's check: nothing, or {version, notes, pubDate}. */
  checkForUpdate(): Promise<unknown>;
  downloadAndInstall(): Promise<unknown>;
  restart(): Promise<unknown>;
  openExternal(url: string): Promise<void>;
}

export const hostUpdater: Omit<UpdateDeps, 'inHost' | 'userAgent' | 'appVersion'> = {
  checkForUpdate: () => service('updater.check'),
  downloadAndInstall: () => service('updater.download_and_install'),
  restart: () => service('process.restart'),
  openExternal,
};

/** The failure's message (or the failure itself) as text, cut to its first 160 characters. */
export function failureDetail(error: unknown): string {
  let text: string;
  if (error instanceof Error) text = error.message;
  else if (typeof error === 'string') text = error;
  else if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    text = (error as { message: string }).message;
  } else text = String(error);
  // Cut on characters, not UTF-16 units, so that an emoji is never split in half.
  return Array.from(text).slice(0, DETAIL_LENGTH).join('');
}

/**
 * Reads the updater's answer: nothing when no update is offered, a descriptor when it names a
 * version newer than the running one. An answer of another shape is an error.
 */
export function readUpdateAnswer(answer: unknown, running: string): UpdateDescriptor | null {
  if (answer === null || answer === undefined) return null;
  if (typeof answer !== 'object' || Array.isArray(answer)) throw new Error('invalid update answer');
  const raw = answer as Record<string, unknown>;
  const version = typeof raw.version === 'string' ? raw.version.trim().replace(/^v/i, '') : '';
  if (!/^\d+(\.\d+)*$/.test(version)) throw new Error('invalid update version');
  if (compareVersions(version, running) <= 0) return null;
  const descriptor: UpdateDescriptor = {
    currentVersion: running,
    version,
    body: typeof raw.notes === 'string' ? raw.notes : '',
    rawJson: raw,
    manual: raw.install === 'manual',
  };
  if (typeof raw.pubDate === 'string' && raw.pubDate !== '') descriptor.date = raw.pubDate;
  if (descriptor.manual && typeof raw.downloadPage === 'string' && raw.downloadPage !== '') descriptor.downloadPage = raw.downloadPage;
  const failed = raw.failed as { version?: unknown; detail?: unknown } | null | undefined;
  if (failed && typeof failed === 'object' && failed.version === raw.version && typeof failed.detail === 'string') {
    descriptor.failedDetail = failed.detail;
  }
  return descriptor;
}

export function createUpdateState(deps: UpdateDeps): UpdateState {
  const state = reactive({
    available: null as UpdateDescriptor | null,
    installing: false,
    error: null as UpdateError | null,
    downloadStarted: false,
    isMac: isMacUserAgent(deps.userAgent),
  });

  async function check(): Promise<void> {
    if (!deps.inHost) return;
    try {
      state.available = readUpdateAnswer(await deps.checkForUpdate(), deps.appVersion);
      // The installer of the last attempt ran and this version still runs: the banner says so,
      // and the button tries again.
      if (state.available?.failedDetail !== undefined) {
        state.error = { key: 'update.errorFailed', params: { detail: failureDetail(state.available.failedDetail) } };
      }
    } catch (error) {
      console.warn('[kalemba] vérification de mise à jour impossible', error);
      state.available = null;
    }
  }

  async function install(): Promise<void> {
    if (!state.available || state.installing) return;
    state.error = null;
    if (state.isMac || state.available.manual) {
      const page = state.isMac ? MAC_DOWNLOAD_PAGE : state.available.downloadPage;
      try {
        if (!page) throw new Error('no download page');
        await deps.openExternal(page);
        state.downloadStarted = true;
      } catch (error) {
        console.warn('[kalemba] ouverture du téléchargement impossible', error);
        state.error = { key: 'update.errorOpen' };
      }
      return;
    }
    state.installing = true;
    try {
      await deps.downloadAndInstall();
      await deps.restart();
    } catch (error) {
      console.warn('[kalemba] échec de la mise à jour', error);
      state.error = { key: 'update.errorFailed', params: { detail: failureDetail(error) } };
      state.installing = false;
    }
  }

  return {
    get available() {
      return state.available;
    },
    get installing() {
      return state.installing;
    },
    get error() {
      return state.error;
    },
    get downloadStarted() {
      return state.downloadStarted;
    },
    get isMac() {
      return state.isMac;
    },
    check,
    install,
  };
}

/** The update state of the application: created once, its check made at creation. */
export function useUpdates(): UpdateState {
  return sharedStore('updates', () => {
    const updates = createUpdateState({
      ...hostUpdater,
      inHost: isHost(),
      userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
      appVersion,
    });
    void updates.check();
    return updates;
  });
}

// ---- Release notes -------------------------------------------------------------------------

export interface NotesSection {
  /** The title as written ("Ajouté", "Corrigé", ...), or nothing before the first title. */
  title: string | null;
  items: string[];
}

/**
 * Reads release notes: "## " opens a section, every other non-blank line is an item of the
 * current one (without one leading "-" or "*" and the blanks after it).
 */
export function parseReleaseNotes(text: string): NotesSection[] {
  const sections: NotesSection[] = [];
  for (const raw of text.split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    if (line === '') continue;
    if (line.startsWith('## ')) {
      sections.push({ title: line.slice(3).trim(), items: [] });
      continue;
    }
    if (sections.length === 0) sections.push({ title: null, items: [] });
    sections[sections.length - 1].items.push(line.replace(/^[-*]\s*/, ''));
  }
  return sections;
}

/** The emblem and message key of the four known section titles. */
export const sectionLabels: Readonly<Record<string, { emblem: string; key: string }>> = {
  Ajouté: { emblem: '✨', key: 'notes.added' },
  Modifié: { emblem: '🔧', key: 'notes.changed' },
  Corrigé: { emblem: '🐞', key: 'notes.fixed' },
  Supprimé: { emblem: '🗑️', key: 'notes.removed' },
};

/** The emblem and label key of a section title; other titles get "•" and are shown as written. */
export function sectionLabel(title: string): { emblem: string; key: string | null } {
  return Object.hasOwn(sectionLabels, title) ? sectionLabels[title] : { emblem: '•', key: null };
}
