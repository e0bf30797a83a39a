import { beforeEach, describe, expect, it } from 'vitest';
import { defaultNativeLanguage } from './languages';
import { Availability } from './release';
import { createSettings, repairLanguages } from './settings';
import { forgetSharedStores } from './storage';

const v100 = new Availability('1.0.0'); // fr, en
const v160 = new Availability('1.6.0'); // all five

beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
});

const stored = (name: string) => localStorage.getItem(`kalemba.${name}`);

describe('default native language', () => {
  it.each([
    ['fr-BE', v100, 'fr'],
    ['EN-us', v100, 'en'],
    ['de-DE', v100, 'en'],
    ['de-DE', v160, 'de'],
    ['C', v100, 'en'],
    ['', v100, 'en'],
  ])('%j with %s offered languages → %s', (system, avail, native) => {
    expect(defaultNativeLanguage(system, avail)).toBe(native);
  });
});

describe('repair', () => {
  it.each([
    // stored native, uiLang, target → repaired, with fr and en offered
    [['it', 'auto', 'en'], ['fr', 'auto', 'en']],
    [['en', 'de', 'fr'], ['en', 'auto', 'fr']],
    [['fr', 'en', 'es'], ['fr', 'en', 'en']],
    [['en', 'auto', 'es'], ['en', 'auto', 'fr']],
    [['en', 'auto', 'en'], ['en', 'auto', 'fr']],
    // the native language is repaired first, then compared with the target
    [['it', 'auto', 'fr'], ['fr', 'auto', 'en']],
    [['xx', 'zz', 'yy'], ['fr', 'auto', 'en']],
  ])('%j → %j', ([native, uiLang, target], expected) => {
    expect(Object.values(repairLanguages({ native, uiLang, target }, v100))).toEqual(expected);
  });

  it('a fresh start on a German system offering fr and en stores native "en" and target "fr"', () => {
    const settings = createSettings({ availability: v100, systemLanguage: 'de-DE' });
    expect([settings.native, settings.target, settings.uiLang]).toEqual(['en', 'fr', 'auto']);
    expect([stored('native'), stored('target'), stored('uilang')]).toEqual(['en', 'fr', 'auto']);
  });

  it('a stored native "it" becomes "fr" when only fr and en are offered', () => {
    localStorage.setItem('kalemba.native', 'it');
    localStorage.setItem('kalemba.target', 'en');
    const settings = createSettings({ availability: v100, systemLanguage: 'it-IT' });
    expect(settings.native).toBe('fr');
    expect(stored('native')).toBe('fr');
  });

  it('keeps an offered pair as stored', () => {
    localStorage.setItem('kalemba.native', 'de');
    localStorage.setItem('kalemba.target', 'it');
    localStorage.setItem('kalemba.uilang', 'es');
    const settings = createSettings({ availability: v160, systemLanguage: 'fr-FR' });
    expect([settings.native, settings.target, settings.uiLang]).toEqual(['de', 'it', 'es']);
  });
});

describe('choosing languages', () => {
  it('choosing the target equal to the native language swaps the pair (two offered)', () => {
    const settings = createSettings({ availability: v100, systemLanguage: 'fr-FR' });
    settings.target = 'fr';
    expect([settings.native, settings.target]).toEqual(['en', 'fr']);
    settings.native = 'fr';
    expect([settings.native, settings.target]).toEqual(['fr', 'en']);
    expect([stored('native'), stored('target')]).toEqual(['fr', 'en']);
  });

  it('moves the other side to the first offered language that differs (five offered)', () => {
    localStorage.setItem('kalemba.native', 'de');
    localStorage.setItem('kalemba.target', 'it');
    const settings = createSettings({ availability: v160 });
    settings.target = 'de';
    expect([settings.native, settings.target]).toEqual(['fr', 'de']);
    settings.native = 'de';
    expect([settings.native, settings.target]).toEqual(['de', 'fr']);
    settings.native = 'es';
    expect([settings.native, settings.target]).toEqual(['es', 'fr']);
  });

  it('swap exchanges the two languages and stores both', () => {
    localStorage.setItem('kalemba.native', 'es');
    localStorage.setItem('kalemba.target', 'de');
    const settings = createSettings({ availability: v160 });
    settings.swap();
    expect([settings.native, settings.target]).toEqual(['de', 'es']);
    expect([stored('native'), stored('target')]).toEqual(['de', 'es']);
  });
});

describe('the other fields', () => {
  it('are stored at every change', () => {
    const settings = createSettings({ availability: v100, systemLanguage: 'fr' });
    expect([settings.sound, settings.autoSpeak, settings.speechRate, settings.dailyGoal]).toEqual([true, true, 0.9, 50]);
    settings.sound = false;
    settings.autoSpeak = false;
    settings.speechRate = 1.15;
    settings.dailyGoal = 100;
    settings.uiLang = 'en';
    expect([stored('sound'), stored('autospeak'), stored('rate'), stored('goal'), stored('uilang')]).toEqual([
      'false',
      'false',
      '1.15',
      '100',
      'en',
    ]);
  });
});
