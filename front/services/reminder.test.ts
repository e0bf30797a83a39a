import { afterEach, describe, expect, it, vi } from 'vitest';
import { ref } from 'vue';
import { defaultReminder, type ReminderSettings } from '@core/storage';
import { CHECK_INTERVAL_MS, createReminder, reminderDue, type ReminderDeps } from './reminder';

const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/120.0';
const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko)';

// Local times on Wednesday 5 March 2025.
const at = (h: number, m = 0, day = 5) => new Date(2025, 2, day, h, m).getTime();

interface Script {
  state?: unknown;
  request?: unknown;
  /** Rejections of the permission services and of `notify`. */
  permissionFails?: boolean;
  notifyFails?: boolean;
}

function setup(options: { settings?: Partial<ReminderSettings>; xp?: number; inHost?: boolean; ua?: string; script?: Script } = {}) {
  const script: Script = { state: 'granted', request: 'granted', ...options.script };
  const stored = ref<ReminderSettings>({ ...defaultReminder(), ...options.settings });
  const clock = { now: at(12) };
  const xp = { today: options.xp ?? 0 };
  const calls: string[] = [];
  const shown: Array<{ title: string; body: string }> = [];
  const ticks: Array<() => void> = [];
  const deps: ReminderDeps = {
    stored,
    todayXp: () => xp.today,
    text: (key) => `<${key}>`,
    inHost: options.inHost ?? true,
    userAgent: options.ua ?? WINDOWS_UA,
    now: () => clock.now,
    notifications: {
      async permissionState() {
        calls.push('state');
        if (script.permissionFails) throw 'unavailable';
        return script.state;
      },
      async requestPermission() {
        calls.push('request');
        if (script.permissionFails) throw 'unavailable';
        return script.request;
      },
      async notify(title, body) {
        calls.push('notify');
        if (script.notifyFails) throw 'notify: no daemon';
        shown.push({ title, body });
      },
    },
    timers: {
      every(ms, run) {
        expect(ms).toBe(CHECK_INTERVAL_MS);
        ticks.push(run);
        return () => ticks.splice(ticks.indexOf(run), 1);
      },
    },
  };
  const reminder = createReminder(deps);
  return { reminder, stored, clock, xp, calls, shown, ticks, script };
}

afterEach(() => vi.restoreAllMocks());

describe('when the reminder is due', () => {
  const on = { ...defaultReminder(), enabled: true, hour: 18, minute: 0 };
  it.each([
    ['before the chosen time', on, at(17, 59), 0, false],
    ['exactly at the chosen time', on, at(18, 0), 0, true],
    ['later that evening', on, at(23, 59), 0, true],
    ['after playing today', on, at(19), 10, false],
    ['already shown today', { ...on, lastNotifiedDay: '2025-03-05' }, at(19), 0, false],
    ['shown yesterday', { ...on, lastNotifiedDay: '2025-03-04' }, at(19), 0, true],
    ['switched off', { ...on, enabled: false }, at(19), 0, false],
    ['at 07:30 for a 7:30 reminder', { ...on, hour: 7, minute: 30 }, at(7, 30), 0, true],
    ['at 07:29 for a 7:30 reminder', { ...on, hour: 7, minute: 30 }, at(7, 29), 0, false],
  ])('%s', (_, settings, now, xp, due) => {
    expect(reminderDue(settings, now, xp)).toBe(due);
  });
});

describe('the daily check', () => {
  it('shows the reminder once, at the first check at or after the chosen time, when nothing was played', async () => {
    const { reminder, stored, clock, shown } = setup({ settings: { enabled: true } });
    for (const [h, m] of [[17, 55], [18, 0], [18, 5], [23, 0]]) {
      clock.now = at(h, m);
      await reminder.check();
    }
    expect(shown).toEqual([{ title: 'Kalemba', body: '<set.reminderMessage>' }]);
    expect(stored.value.lastNotifiedDay).toBe('2025-03-05');
    // The next day it comes back.
    clock.now = at(18, 2, 6);
    await reminder.check();
    expect(shown).toHaveLength(2);
    expect(stored.value.lastNotifiedDay).toBe('2025-03-06');
  });

  it('stays silent on a day already played, and asks nothing', async () => {
    const { reminder, clock, calls } = setup({ settings: { enabled: true }, xp: 20 });
    clock.now = at(18, 30);
    await reminder.check();
    expect(calls).toEqual([]);
  });

  it('switches itself off when the permission is refused', async () => {
    const { reminder, stored, clock, calls } = setup({ settings: { enabled: true }, script: { state: 'denied', request: 'denied' } });
    clock.now = at(18, 30);
    await reminder.check();
    expect(calls).toEqual(['state', 'request']);
    expect(stored.value.enabled).toBe(false);
    expect(reminder.permissionDenied).toBe(true);
  });

  it('tries again at the next check when the notification cannot be shown', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { reminder, stored, clock, shown, script } = setup({ settings: { enabled: true }, script: { notifyFails: true } });
    clock.now = at(18, 0);
    await reminder.check();
    expect(stored.value.lastNotifiedDay).toBe('');
    expect(warn).toHaveBeenCalledWith('[kalemba] notification impossible', 'notify: no daemon');
    script.notifyFails = false;
    clock.now = at(18, 5);
    await reminder.check();
    expect(shown).toHaveLength(1);
    expect(stored.value.lastNotifiedDay).toBe('2025-03-05');
  });

  it('runs at start and every five minutes; overlapping checks show one notification', async () => {
    const { reminder, clock, shown, ticks } = setup({ settings: { enabled: true } });
    clock.now = at(18, 1);
    reminder.start();
    reminder.start();
    expect(ticks).toHaveLength(1);
    ticks[0]();
    await reminder.check();
    expect(shown).toHaveLength(1);
    reminder.stop();
    expect(ticks).toHaveLength(0);
  });
});

describe('the permission check', () => {
  it.each([
    ['already granted: no request', { state: 'granted' }, ['state'], true],
    ['granted on request', { state: 'default', request: 'granted' }, ['state', 'request'], true],
    ['refused on request', { state: 'default', request: 'denied' }, ['state', 'request'], false],
    ['left undecided', { state: 'default', request: 'default' }, ['state', 'request'], false],
  ])('%s', async (_, script, calls, granted) => {
    const s = setup({ script });
    expect(await s.reminder.enable(21, 15)).toBe(granted);
    expect(s.calls).toEqual(calls);
    expect(s.stored.value).toMatchObject({ enabled: granted, hour: 21, minute: 15 });
    expect(s.reminder.permissionDenied).toBe(!granted);
  });

  it('counts a failure to ask as refused', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { reminder, stored } = setup({ script: { permissionFails: true } });
    expect(await reminder.enable(18, 0)).toBe(false);
    expect(stored.value.enabled).toBe(false);
    expect(reminder.permissionDenied).toBe(true);
    expect(warn).toHaveBeenCalledWith('[kalemba] permission de notification indisponible', 'unavailable');
  });

  it.each([
    ['outside the host', { inHost: false }],
    ['on macOS', { ua: MAC_UA }],
  ])('is never granted %s, and nothing is asked', async (_, options) => {
    const { reminder, calls, ticks } = setup({ ...options, settings: { enabled: true } });
    expect(reminder.supported).toBe(false);
    reminder.start();
    expect(ticks).toHaveLength(0);
    expect(await reminder.enable(18, 0)).toBe(false);
    expect(await reminder.sendTest()).toBe(false);
    expect(calls).toEqual([]);
  });

  it('recognises macOS by its user agent', () => {
    expect(setup({ ua: MAC_UA }).reminder.macUnsupported).toBe(true);
    expect(setup().reminder.macUnsupported).toBe(false);
  });
});

describe('enabling, disabling and the preview', () => {
  it('fires at once when enabled after the chosen time on a day not played yet', async () => {
    const { reminder, clock, shown } = setup();
    clock.now = at(20);
    expect(await reminder.enable(18, 0)).toBe(true);
    expect(shown).toEqual([{ title: 'Kalemba', body: '<set.reminderMessage>' }]);
  });

  it('does not fire when enabled before the chosen time', async () => {
    const { reminder, clock, shown } = setup();
    clock.now = at(20);
    await reminder.enable(21, 30);
    expect(shown).toEqual([]);
  });

  it('disable only clears the switch', async () => {
    const { reminder, stored, calls } = setup({ settings: { enabled: true, hour: 7, minute: 45, lastNotifiedDay: '2025-03-01' } });
    reminder.disable();
    expect(stored.value).toEqual({ enabled: false, hour: 7, minute: 45, lastNotifiedDay: '2025-03-01' });
    expect(calls).toEqual([]);
  });

  it('sends the preview, and reports a failed one', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { reminder, stored, shown, script } = setup();
    expect(await reminder.sendTest()).toBe(true);
    expect(shown).toEqual([{ title: 'Kalemba', body: '<set.reminderPreview>' }]);
    expect(stored.value.lastNotifiedDay).toBe('');
    script.notifyFails = true;
    expect(await reminder.sendTest()).toBe(false);
    expect(warn).toHaveBeenCalledWith('[kalemba] notification de test impossible', 'notify: no daemon');
  });
});
