// The daily reminder: a system notification at the chosen time when nothing has been played
// yet today, at most once a day. It is checked when the shell starts and then every five
// minutes for as long as the application runs. Only the host window can show notifications;
// macOS is left out.
import { reactive, type Ref } from 'vue';
import { isHost, service } from '@core/host';
import { useI18n } from '@core/i18n';
import { dayKey } from '@core/progress';
import { useProgress } from '@core/progressStore';
import { sharedStore, storedReminder, type ReminderSettings } from '@core/storage';

export const CHECK_INTERVAL_MS = 300_000;
export const NOTIFICATION_TITLE = 'Kalemba';

/** macOS, recognised by its user agent. */
export function isMacUserAgent(userAgent: string): boolean {
  return /Macintosh|Mac OS X/i.test(userAgent);
}

/** The moment of the day's reminder: today at hour:minute:00.000, local time. */
export function reminderTime(now: number, hour: number, minute: number): number {
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate(), hour, minute, 0, 0).getTime();
}

/** Whether the reminder is due now (the permission aside). */
export function reminderDue(settings: ReminderSettings, now: number, todayXp: number): boolean {
  if (!settings.enabled) return false;
  if (settings.lastNotifiedDay === dayKey(now)) return false;
  if (todayXp > 0) return false;
  return now >= reminderTime(now, settings.hour, settings.minute);
}

export interface Reminder {
  /** The stored reminder settings (read and write). */
  readonly settings: ReminderSettings;
  readonly supported: boolean;
  readonly macUnsupported: boolean;
  /** Set by the last permission check. */
  readonly permissionDenied: boolean;
  /** Stores the time, asks for the permission and, when granted, checks at once. */
  enable(hour: number, minute: number): Promise<boolean>;
  disable(): void;
  /** Shows a preview notification; whether it was shown. */
  sendTest(): Promise<boolean>;
  /** Runs one check (what the timer does every five minutes). */
  check(): Promise<void>;
  /** Checks now, then every five minutes; a second call does nothing. */
  start(): void;
  /** Ends the periodic check. */
  stop(): void;
}

/** What the reminder needs from the page; tests pass doubles. */
export interface ReminderDeps {
  stored: Ref<ReminderSettings>;
  todayXp: () => number;
  text: (key: string) => string;
  inHost: boolean;
  userAgent: string;
  notifications: {
    permissionState(): Promise<unknown>;
    requestPermission(): Promise<unknown>;
    notify(title: string, body: string): Promise<unknown>;
  };
  now?: () => number;
  timers?: { every(ms: number, run: () => void): () => void };
}

export const hostNotifications: ReminderDeps['notifications'] = {
  permissionState: () => service('notification.permission_state'),
  requestPermission: () => service('notification.request_permission'),
  notify: (title, body) => service('notification.notify', { title, body }),
};

const browserTimers: NonNullable<ReminderDeps['timers']> = {
  every(ms, run) {
    const id = setInterval(run, ms);
    return () => clearInterval(id);
  },
};

export function createReminder(deps: ReminderDeps): Reminder {
  const now = deps.now ?? Date.now;
  const timers = deps.timers ?? browserTimers;
  const macUnsupported = isMacUserAgent(deps.userAgent);
  const supported = deps.inHost && !macUnsupported;
  const state = reactive({ permissionDenied: false });
  const settings = () => deps.stored.value;
  let stopTimer: (() => void) | null = null;
  let running: Promise<void> | null = null;

  async function permitted(): Promise<boolean> {
    if (!supported) return false;
    let granted: boolean;
    try {
      granted = (await deps.notifications.permissionState()) === 'granted';
      if (!granted) granted = (await deps.notifications.requestPermission()) === 'granted';
    } catch (error) {
      console.warn('[kalemba] permission de notification indisponible', error);
      state.permissionDenied = true;
      return false;
    }
    state.permissionDenied = !granted;
    return granted;
  }

  async function runCheck(): Promise<void> {
    if (!supported) return;
    const time = now();
    if (!reminderDue(settings(), time, deps.todayXp())) return;
    const today = dayKey(time);
    if (!(await permitted())) {
      settings().enabled = false;
      return;
    }
    try {
      await deps.notifications.notify(NOTIFICATION_TITLE, deps.text('set.reminderMessage'));
      settings().lastNotifiedDay = today;
    } catch (error) {
      // Left as it was: the next check tries again.
      console.warn('[kalemba] notification impossible', error);
    }
  }

  // A check that starts while another waits for the system's answer joins it, so that the
  // timer and an enabling never show the day's reminder twice.
  function check(): Promise<void> {
    running ??= runCheck().finally(() => (running = null));
    return running;
  }

  return {
    get settings() {
      return settings();
    },
    supported,
    macUnsupported,
    get permissionDenied() {
      return state.permissionDenied;
    },
    async enable(hour, minute) {
      settings().hour = hour;
      settings().minute = minute;
      const granted = await permitted();
      settings().enabled = granted;
      if (granted) await check();
      return granted;
    },
    disable() {
      settings().enabled = false;
    },
    async sendTest() {
      if (!(await permitted())) return false;
      try {
        await deps.notifications.notify(NOTIFICATION_TITLE, deps.text('set.reminderPreview'));
        return true;
      } catch (error) {
        console.warn('[kalemba] notification de test impossible', error);
        return false;
      }
    },
    check,
    start() {
      if (stopTimer || !supported) return;
      stopTimer = timers.every(CHECK_INTERVAL_MS, () => void check());
      void check();
    },
    stop() {
      stopTimer?.();
      stopTimer = null;
    },
  };
}

/** The reminder of the application, created on first use and kept for the whole run. */
export function useReminder(): Reminder {
  return sharedStore('reminder', () => {
    const { t } = useI18n();
    const progress = useProgress();
    return createReminder({
      stored: storedReminder(),
      todayXp: () => progress.todayXp,
      text: (key) => t(key),
      inHost: isHost(),
      userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
      notifications: hostNotifications,
    });
  });
}
