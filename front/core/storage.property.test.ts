// Properties of reading local storage over generated stored texts, as a hand edit, an older
// version or a damaged profile may leave them: nothing throws, what is read has the shape the
// application relies on, and reading again what was read changes nothing.
import fc from 'fast-check';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultProgress } from './progress';
import { createProgress } from './progressStore';
import { Availability } from './release';
import { createSettings } from './settings';
import { defaultReminder, forgetSharedStores, storageKeys, storedPlacement, storedReminder } from './storage';

const v100 = new Availability('1.0.0'); // fr, en
const v160 = new Availability('1.6.0'); // all five

// Unreadable values are reported on the console; the reports are expected here.
beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterAll(() => {
  vi.restoreAllMocks();
});
beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
});

/** Starts afresh on exactly these stored texts (undefined: the key is missing). */
function storeTexts(texts: Record<string, string | undefined>) {
  localStorage.clear();
  forgetSharedStores();
  for (const [key, text] of Object.entries(texts)) if (text !== undefined) localStorage.setItem(key, text);
}

const storedText = fc.oneof(
  fc.constantFrom(undefined, '', 'true', 'false', 'fr', 'en', 'it', 'de', 'auto', 'xx', '0', '-1', '1.15', 'NaN', 'Infinity', '1e400', 'null', '{}', '[]'),
  fc.string({ maxLength: 12 }),
  fc.jsonValue({ maxDepth: 2 }).map((v) => JSON.stringify(v)),
);

describe('settings', () => {
  const keys = [
    storageKeys.native,
    storageKeys.target,
    storageKeys.uiLang,
    storageKeys.sound,
    storageKeys.autoSpeak,
    storageKeys.speechRate,
    storageKeys.dailyGoal,
  ];

  it('come out within the offered languages and their types, and read back the same', () => {
    fc.assert(
      fc.property(fc.tuple(...keys.map(() => storedText)), fc.constantFrom(v100, v160), fc.string({ maxLength: 6 }), (texts, avail, system) => {
        storeTexts(Object.fromEntries(keys.map((key, i) => [key, texts[i]])));
        const settings = createSettings({ availability: avail, systemLanguage: system });
        const read = {
          native: settings.native,
          target: settings.target,
          uiLang: settings.uiLang,
          sound: settings.sound,
          autoSpeak: settings.autoSpeak,
          speechRate: settings.speechRate,
          dailyGoal: settings.dailyGoal,
        };
        expect(avail.languageAvailable(read.native)).toBe(true);
        expect(avail.languageAvailable(read.target)).toBe(true);
        expect(read.native).not.toBe(read.target);
        expect(read.uiLang === 'auto' || avail.languageAvailable(read.uiLang)).toBe(true);
        expect(typeof read.sound).toBe('boolean');
        expect(typeof read.autoSpeak).toBe('boolean');
        expect(Number.isFinite(read.speechRate)).toBe(true);
        expect(Number.isFinite(read.dailyGoal)).toBe(true);

        // Every key now holds a readable text, and reading the storage again gives the same.
        for (const key of keys) expect(localStorage.getItem(key)).not.toBeNull();
        forgetSharedStores();
        const again = createSettings({ availability: avail, systemLanguage: system });
        expect({
          native: again.native,
          target: again.target,
          uiLang: again.uiLang,
          sound: again.sound,
          autoSpeak: again.autoSpeak,
          speechRate: again.speechRate,
          dailyGoal: again.dailyGoal,
        }).toEqual(read);
      }),
      { numRuns: 300 },
    );
  });
});

const kindOf = (v: unknown) => (v === null ? 'null' : Array.isArray(v) ? 'array' : typeof v);

// Stored objects with the default's fields (and others) holding values of any kind.
const storedObject = (fields: string[]) =>
  fc.oneof(
    fc
      .record(Object.fromEntries(fields.map((f) => [f, fc.jsonValue({ maxDepth: 2 })])), { requiredKeys: [] })
      .chain((known) => fc.dictionary(fc.string({ maxLength: 8 }), fc.jsonValue({ maxDepth: 1 }), { maxKeys: 3 }).map((extra) => ({ ...extra, ...known })))
      .map((v) => JSON.stringify(v)),
    storedText,
  );

describe('merged objects', () => {
  it.each([
    ['progress', storageKeys.progress, defaultProgress, () => createProgress(() => Date.UTC(2026, 0, 15, 12)).state],
    ['reminder', storageKeys.reminder, defaultReminder, () => storedReminder().value],
  ] as const)('%s: every field of the default keeps its kind, and a second read gives the same', (_name, key, defaults, read) => {
    const fields = Object.keys(defaults());
    fc.assert(
      fc.property(storedObject(fields), (text) => {
        storeTexts({ [key]: text });
        const value = read() as unknown as Record<string, unknown>;
        for (const [field, fallback] of Object.entries(defaults())) expect(kindOf(value[field])).toBe(kindOf(fallback));

        storeTexts({ [key]: JSON.stringify(value) });
        expect(read()).toEqual(value);
      }),
      { numRuns: 300 },
    );
  });

  it('progress: the rules run on whatever was stored without throwing', () => {
    const now = Date.UTC(2026, 0, 15, 12);
    fc.assert(
      fc.property(storedObject(Object.keys(defaultProgress())), fc.boolean(), (text, right) => {
        storeTexts({ [storageKeys.progress]: text });
        const progress = createProgress(() => now);
        void [progress.todayXp, progress.level, progress.levelProgress, progress.streak];
        progress.last7Days();
        progress.addXp(10);
        progress.recordAnswer('en', 'maison.house', right);
        progress.wordProgress('en', 'maison.house');
        progress.masteredIn('en', ['maison.house', 'bases.1']);
        progress.seenIn('en', ['maison.house']);
        progress.finishSession({ game: 'cartes', lang: 'en', score: 1, total: 1, xp: 10 });
        expect(progress.state.sessions[0]).toMatchObject({ game: 'cartes', at: now });
        expect(JSON.parse(localStorage.getItem(storageKeys.progress)!)).toEqual(JSON.parse(JSON.stringify(progress.state)));
      }),
      { numRuns: 300 },
    );
  });
});

describe('the placement result', () => {
  it('reads as none or an object, whatever was stored', () => {
    fc.assert(
      fc.property(storedText, (text) => {
        storeTexts({ [storageKeys.placement]: text });
        const value = storedPlacement().value;
        expect(value === null || kindOf(value) === 'object').toBe(true);
      }),
      { numRuns: 200 },
    );
  });
});
