import { describe, expect, it } from 'vitest';
import { Availability, compareVersions, releasePlan } from './release';

const sorted = (s: Set<string>) => [...s].sort();

describe('version comparison', () => {
  it.each([
    ['1.10.0', '1.9.0', 1],
    ['1.0', '1.0.0', 0],
    ['1.2', '1.10', -1],
    ['1.0.0', '1.0.0', 0],
    ['2', '1.99.99', 1],
    ['1.0.1', '1.0', 1],
  ])('%s vs %s', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});

describe('availability', () => {
  it('1.0.0 offers French and English, A1 and four games, nothing else', () => {
    const a = new Availability('1.0.0');
    expect(sorted(a.langs)).toEqual(['en', 'fr']);
    expect(sorted(a.levels)).toEqual(['A1']);
    expect(sorted(a.games)).toEqual(['cartes', 'ecoute', 'liens', 'traduction']);
    expect(a.grammar.size).toBe(0);
    expect(a.features.size).toBe(0);
    expect(a.themeAvailable('couleurs', 'A1')).toBe(true);
    expect(a.themeAvailable('voiture', 'A2')).toBe(false);
  });

  it('1.10.0 adds every language, levels to B2, all games and features but C1', () => {
    const a = new Availability('1.10.0');
    expect(sorted(a.langs)).toEqual(['de', 'en', 'es', 'fr', 'it']);
    expect(sorted(a.levels)).toEqual(['A1', 'A2', 'B1', 'B2']);
    expect(sorted(a.games)).toEqual(['cartes', 'dictee', 'ecoute', 'liens', 'memoire', 'traduction']);
    expect(sorted(a.features)).toEqual(['grammaire', 'listes', 'niveau', 'parcours', 'production']);
    expect(sorted(a.grammar)).toEqual(['articles', 'comparatifs', 'conjugaison', 'negation', 'passe', 'pluriel']);
    expect(new Availability('1.11.0').levels.has('C1')).toBe(true);
  });

  it('a theme listed in a row is available whatever its level', () => {
    const plan = [...releasePlan, { version: '1.0.1', themes: ['debat'] }];
    const a = new Availability('1.0.1', plan);
    expect(a.themeAvailable('debat', 'C1')).toBe(true);
    expect(a.themeAvailable('arts', 'C1')).toBe(false);
    expect(new Availability('1.0.0', plan).themeAvailable('debat', 'C1')).toBe(false);
  });
});

describe('route availability', () => {
  const v100 = new Availability('1.0.0');
  const v110 = new Availability('1.10.0');
  it.each([
    ['/', true, true],
    ['/progression', true, true],
    ['/reglages', true, true],
    ['/jeux/cartes', true, true],
    ['/jeux/cartes?revision=jour', true, true],
    ['/jeux/memoire', false, true],
    ['/jeux/grammaire', false, true],
    ['/jeux/production', false, true],
    ['/jeux/dictee', false, true],
    ['/listes', false, true],
    ['/listes/abc', false, true],
    ['/niveau', false, true],
    ['/jeux/inconnu', false, false],
    ['/jeux/', true, true],
  ])('%s', (path, on100, on110) => {
    expect(v100.routeAvailable(path)).toBe(on100);
    expect(v110.routeAvailable(path)).toBe(on110);
  });
});
