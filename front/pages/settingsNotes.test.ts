import { describe, expect, it } from 'vitest';
import { parseReleaseNotes } from '@services/updates';
import { releaseNotesFor } from './settingsNotes';

describe('the shipped release notes', () => {
  it.each(['fr', 'en', 'it', 'es', 'de'])('of 1.0.0 in %s have the three sections with their items', (lang) => {
    const text = releaseNotesFor('1.0.0', lang);
    const sections = parseReleaseNotes(text);
    expect(sections.map((s) => [s.title, s.items.length])).toEqual([['Ajouté', 4], ['Modifié', 1], ['Supprimé', 1]]);
    if (lang !== 'fr') expect(text).not.toBe(releaseNotesFor('1.0.0', 'fr'));
  });

  it('fall back to French for a language without notes, and are empty for an unknown version', () => {
    expect(releaseNotesFor('1.0.0', 'xx')).toBe(releaseNotesFor('1.0.0', 'fr'));
    expect(releaseNotesFor('1.0.0', 'fr')).toContain("Première version de Kalemba : apprenez l'anglais depuis le français");
    expect(releaseNotesFor('9.9.9', 'fr')).toBe('');
  });
});
