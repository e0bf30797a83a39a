import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { effectScope, nextTick } from 'vue';
import { Availability } from './release';
import { createProgress } from './progressStore';
import { createSettings } from './settings';
import {
  forgetSharedStores,
  storedCardsReverse,
  storedLists,
  storedPlacement,
  storedProductionMode,
  storedReminder,
  storedTheme,
  storedTranslateMode,
} from './storage';

let errors: MockInstance<typeof console.error>;

beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  errors.mockRestore();
});

const stored = (key: string) => localStorage.getItem(key);
const reported = () => errors.mock.calls.map((args) => String(args[0]));

describe('first read', () => {
  it('writes the default of every key', () => {
    createSettings({ availability: new Availability('1.0.0'), systemLanguage: 'fr-BE' });
    createProgress(() => 0);
    storedReminder();
    storedLists();
    storedPlacement();
    storedCardsReverse();
    storedTranslateMode();
    storedProductionMode();
    for (const game of ['cartes', 'liens', 'memoire', 'traduction', 'ecoute', 'dictee', 'production', 'production-phrases', 'grammaire']) {
      storedTheme(game);
    }
    const entries = Object.fromEntries(Object.keys(localStorage).map((key) => [key, stored(key)]));
    expect(entries).toEqual({
      'kalemba.native': 'fr',
      'kalemba.target': 'en',
      'kalemba.uilang': 'auto',
      'kalemba.sound': 'true',
      'kalemba.autospeak': 'true',
      'kalemba.rate': '0.9',
      'kalemba.goal': '50',
      'kalemba.reminder': '{"enabled":false,"hour":18,"minute":0,"lastNotifiedDay":""}',
      'kalemba.progress': '{"xp":0,"streak":0,"bestStreak":0,"lastDay":"","xpByDay":{},"words":{},"sessions":[]}',
      'kalemba.lists': '[]',
      // no entry for the placement result, whose default is none
      'kalemba.cards.reverse': 'false',
      'kalemba.translate.mode': 'assemble',
      'kalemba.production.mode': 'mots',
      'kalemba.theme.cartes': 'bases',
      'kalemba.theme.liens': 'bases',
      'kalemba.theme.memoire': 'bases',
      'kalemba.theme.traduction': 'bases',
      'kalemba.theme.ecoute': 'bases',
      'kalemba.theme.dictee': 'bases',
      'kalemba.theme.production': 'bases',
      'kalemba.theme.production-phrases': 'bases',
      'kalemba.theme.grammaire': 'articles',
    });
    expect(errors).not.toHaveBeenCalled();
  });
});

describe('reading stored texts', () => {
  it.each([
    ['kalemba.cards.reverse', 'true', storedCardsReverse, true],
    ['kalemba.cards.reverse', 'yes', storedCardsReverse, false],
    ['kalemba.translate.mode', 'taper', storedTranslateMode, 'taper'],
    ['kalemba.lists', '[{"id":"a"}]', storedLists, [{ id: 'a' }]],
    ['kalemba.placement', '{"start":"A2","skipped":["A1"],"at":5}', storedPlacement, { start: 'A2', skipped: ['A1'], at: 5 }],
    ['kalemba.placement', '', storedPlacement, null],
  ])('%s stored as %j', (key, text, open, value) => {
    localStorage.setItem(key, text);
    expect(open().value).toEqual(value);
    expect(errors).not.toHaveBeenCalled();
  });

  it('reads a speech rate of "1.15" as 1.15', () => {
    localStorage.setItem('kalemba.rate', '1.15');
    expect(createSettings({ availability: new Availability('1.0.0') }).speechRate).toBe(1.15);
  });

  it('lays a stored object over the default of merged keys', () => {
    localStorage.setItem('kalemba.reminder', '{"enabled":true,"hour":7}');
    localStorage.setItem('kalemba.progress', '{"xp":120,"streak":2,"lastDay":"2025-06-01","xpByDay":{},"words":{}}');
    expect(storedReminder().value).toEqual({ enabled: true, hour: 7, minute: 0, lastNotifiedDay: '' });
    const progress = createProgress(() => 0);
    expect(progress.state.bestStreak).toBe(0);
    expect(progress.state.sessions).toEqual([]);
    expect(progress.state.xp).toBe(120);
  });
});

describe('unreadable stored texts', () => {
  it.each([
    ['kalemba.rate', 'fast', () => createSettings({ availability: new Availability('1.0.0') }).speechRate, 0.9],
    ['kalemba.goal', '', () => createSettings({ availability: new Availability('1.0.0') }).dailyGoal, 50],
    ['kalemba.reminder', '{"enabled":tru', () => storedReminder().value.hour, 18],
    ['kalemba.reminder', '[1,2]', () => storedReminder().value.hour, 18],
    ['kalemba.lists', '{"not":"a list"}', () => storedLists().value, []],
    ['kalemba.placement', '"A2"', () => storedPlacement().value, null],
  ])('%s = %j gives the default and a console report', (key, text, read, value) => {
    localStorage.setItem(key, text);
    expect(read()).toEqual(value);
    expect(reported().some((m) => m.startsWith('[kalemba] ') && m.includes(key))).toBe(true);
    // the stored text stays until the next change
    expect(stored(key)).toBe(text);
  });

  it('replaces the unreadable text at the next change', () => {
    localStorage.setItem('kalemba.reminder', '{broken');
    const reminder = storedReminder();
    reminder.value.enabled = true;
    expect(JSON.parse(stored('kalemba.reminder')!)).toEqual({ enabled: true, hour: 18, minute: 0, lastNotifiedDay: '' });
  });

  it('keeps the default for a field of the wrong kind', () => {
    localStorage.setItem('kalemba.progress', '{"xp":30,"words":null,"sessions":{}}');
    const progress = createProgress(() => 0);
    expect(progress.state.xp).toBe(30);
    expect(progress.state.words).toEqual({});
    expect(progress.state.sessions).toEqual([]);
    progress.recordAnswer('en', 'maison.house', true);
    expect(JSON.parse(stored('kalemba.progress')!).words['en:maison.house'].box).toBe(1);
    expect(reported().filter((m) => m.startsWith('[kalemba] '))).toHaveLength(2);
  });
});

describe('writing', () => {
  it('writes every change at once, deep changes included', () => {
    const reminder = storedReminder();
    reminder.value.hour = 7;
    expect(JSON.parse(stored('kalemba.reminder')!).hour).toBe(7);
    const lists = storedLists();
    lists.value.push({ id: 'x' });
    expect(stored('kalemba.lists')).toBe('[{"id":"x"}]');
    storedTheme('cartes').value = 'couleurs';
    expect(stored('kalemba.theme.cartes')).toBe('couleurs');
  });

  it('removes the placement entry when the result becomes none', () => {
    const placement = storedPlacement();
    placement.value = { start: 'B1', skipped: ['A1', 'A2'], at: 9 };
    expect(JSON.parse(stored('kalemba.placement')!)).toEqual({ start: 'B1', skipped: ['A1', 'A2'], at: 9 });
    placement.value = null;
    expect(stored('kalemba.placement')).toBeNull();
  });

  it('shares one instance per key that outlives the scope that first asked for it', () => {
    const page = effectScope();
    const theme = page.run(() => storedTheme('liens'))!;
    page.stop();
    expect(storedTheme('liens')).toBe(theme);
    theme.value = 'animaux';
    expect(stored('kalemba.theme.liens')).toBe('animaux');
  });
});

describe('changes from another window', () => {
  const fromElsewhere = (key: string, newValue: string) =>
    window.dispatchEvent(new StorageEvent('storage', { key, newValue, oldValue: stored(key), storageArea: localStorage }));

  it('are followed, except by the custom lists', async () => {
    const theme = storedTheme('ecoute');
    const lists = storedLists();
    localStorage.setItem('kalemba.theme.ecoute', 'animaux');
    fromElsewhere('kalemba.theme.ecoute', 'animaux');
    localStorage.setItem('kalemba.lists', '[{"id":"z"}]');
    fromElsewhere('kalemba.lists', '[{"id":"z"}]');
    await nextTick();
    expect(theme.value).toBe('animaux');
    expect(lists.value).toEqual([]);
  });
});

describe('several changes in one tick', () => {
  it('are all written', () => {
    const reminder = storedReminder();
    reminder.value.enabled = true;
    reminder.value.hour = 7;
    reminder.value.minute = 30;
    expect(JSON.parse(stored('kalemba.reminder')!)).toEqual({ enabled: true, hour: 7, minute: 30, lastNotifiedDay: '' });
    const theme = storedTheme('dictee');
    theme.value = 'couleurs';
    theme.value = 'animaux';
    expect(stored('kalemba.theme.dictee')).toBe('animaux');
  });
});
