import { beforeEach, describe, expect, it } from 'vitest';
import { computed, reactive } from 'vue';
import { createI18n, useI18n } from './i18n';
import { formatMessage, lookupMessage, percentText, placeholderNames, takesSingular } from './messages';
import { Availability } from './release';
import { createSettings } from './settings';
import { forgetSharedStores } from './storage';

beforeEach(() => {
  localStorage.clear();
  forgetSharedStores();
});

describe('plural rules', () => {
  it.each([
    ['fr', [0, 1, 1.5], [2, 3, -1, 10]],
    ['en', [1], [0, 2, 1.5, -1]],
    ['de', [1], [0, 2]],
  ])('%s: singular for %j, plural for %j', (locale, singular, plural) => {
    for (const n of singular) expect(takesSingular(locale, n)).toBe(true);
    for (const n of plural) expect(takesSingular(locale, n)).toBe(false);
  });
});

describe('formatMessage', () => {
  it.each([
    ['{n} {n|mot|mots}', { n: 0 }, 'fr', '0 mot'],
    ['{n} {n|mot|mots}', { n: 1 }, 'fr', '1 mot'],
    ['{n} {n|mot|mots}', { n: 2 }, 'fr', '2 mots'],
    ['{n} {n|word|words}', { n: 0 }, 'en', '0 words'],
    ['{n} {n|word|words}', { n: 1 }, 'en', '1 word'],
    ['{n} {n|Wort|Wörter}', { n: 2 }, 'de', '2 Wörter'],
    ['{n|jour|jours}', { n: 3 }, 'fr', 'jours'],
    ['{n} duplicates: consider deleting {n|it|them}.', { n: 1 }, 'en', '1 duplicates: consider deleting it.'],
    ['{n|x|y}', { n: '1' }, 'en', 'x'],
    ['{n|a|}', { n: 5 }, 'en', ''],
    ['Niveau {n}', {}, 'fr', 'Niveau {n}'],
    ['Niveau {n}', { m: 2 }, 'fr', 'Niveau {n}'],
    ['Niveau {n}', { n: undefined }, 'fr', 'Niveau {n}'],
    ['{n} / {goal}', { n: 12345.5, goal: 5 }, 'fr', '12345.5 / 5'],
    ['{a}{b}', { a: '{b}', b: 'B' }, 'fr', '{b}B'],
    ['{a|{b}', { a: 1 }, 'fr', '{a|{b}'],
    ['{toString}', {}, 'fr', '{toString}'],
    ['« {text} »', { text: 'ça' }, 'fr', '« ça »'],
    ['{nom_2}', { nom_2: 'x' }, 'fr', 'x'],
  ])('%j with %j in %s → %j', (text, params, locale, expected) => {
    expect(formatMessage(text, params, locale)).toBe(expected);
  });

  it('collects placeholder names, plural choices included', () => {
    expect([...placeholderNames(' · {n} non {n|ajouté|ajoutés} ({list})')].sort()).toEqual(['list', 'n']);
  });
});

describe('lookupMessage', () => {
  const catalogues = { fr: { a: 'A fr', b: 'B fr', e: 'E fr' }, en: { a: 'A en', e: '' } };
  it.each([
    ['en', 'a', 'A en'],
    ['en', 'b', 'B fr'],
    ['en', 'e', ''],
    ['en', 'zz', 'zz'],
    ['it', 'a', 'A fr'],
    ['en', 'constructor', 'constructor'],
  ])('%s / %s → %j', (locale, key, text) => {
    expect(lookupMessage(catalogues, locale, key)).toBe(text);
  });
});

describe('the shared instance', () => {
  it('follows the native language while uiLang is "auto", and stays on a chosen uiLang', () => {
    const settings = createSettings({ availability: new Availability('1.0.0'), systemLanguage: 'fr-FR' });
    const i18n = createI18n(settings);
    const title = computed(() => i18n.t('nav.settings'));
    expect([i18n.locale.value, i18n.dateLocale.value, title.value]).toEqual(['fr', 'fr-FR', 'Réglages']);
    settings.native = 'en';
    expect([i18n.locale.value, i18n.dateLocale.value, title.value]).toEqual(['en', 'en-GB', 'Settings']);
    settings.uiLang = 'fr';
    expect(title.value).toBe('Réglages');
    settings.native = 'fr';
    expect(title.value).toBe('Réglages');
  });

  it('looks up keys with parameters, language names and the French key set', () => {
    const i18n = createI18n(reactive({ native: 'fr', uiLang: 'en' }));
    expect(i18n.t('common.words', { n: 0 })).toBe('0 words');
    expect(i18n.t('header.level')).toBe('Level {n}');
    expect(i18n.t('no.such.key')).toBe('no.such.key');
    expect([i18n.langName('it'), i18n.langMid('en')]).toEqual(['Italian', 'English']);
    expect([i18n.hasKey('cat.Mes listes'), i18n.hasKey('cat.Autre'), i18n.hasKey('game.cartes.name'), i18n.hasKey('game.zz.name')]).toEqual([
      true,
      false,
      true,
      false,
    ]);
    const fr = createI18n(reactive({ native: 'fr', uiLang: 'auto' }));
    expect(fr.t('header.level')).toBe('Niveau {n}');
    expect(fr.t('tr.translateTo', { lang: fr.langMid('en') })).toBe('Traduisez en anglais');
  });

  it('joins punctuation and quotation marks the way the interface language writes them', () => {
    const settings = reactive({ native: 'fr', uiLang: 'auto' });
    const i18n = createI18n(settings);
    const joins = () => [i18n.mark('Coups', ':'), i18n.mark('Bonsoir', '!'), i18n.mark('Prêt', '?'), i18n.quote('chat')];
    expect(joins()).toEqual(['Coups\u00a0:', 'Bonsoir\u00a0!', 'Prêt\u00a0?', '«\u00a0chat\u00a0»']);
    // Spanish opens an exclamation and a question with "¡" and "¿"; English quotes are curly, as its texts write them.
    const others = { en: ['Moves:', 'Bonsoir!', 'Prêt?', '“chat”'], it: ['Moves:', 'Bonsoir!', 'Prêt?', '«chat»'],
      es: ['Moves:', '¡Bonsoir!', '¿Prêt?', '«chat»'], de: ['Moves:', 'Bonsoir!', 'Prêt?', '„chat“'] };
    for (const [uiLang, expected] of Object.entries(others)) {
      settings.uiLang = uiLang;
      expect([i18n.mark('Moves', ':'), ...joins().slice(1)], uiLang).toEqual(expected);
    }
  });

  it.each([
    ['fr-FR', /^42[\u00a0\u202f]%$/],
    ['en-GB', /^42%$/],
    ['it-IT', /^42%$/],
    ['es-ES', /^42[\u00a0\u202f]%$/],
    ['de-DE', /^42[\u00a0\u202f]%$/],
  ])('writes a percentage as %s does', (locale, written) => {
    expect(percentText(42, locale)).toMatch(written);
    expect(percentText(100, locale)).toMatch(/^100/);
  });

  it('is one instance bound to the shared settings', () => {
    const i18n = useI18n();
    expect(useI18n()).toBe(i18n);
    expect(['fr', 'en']).toContain(i18n.locale.value);
  });
});
