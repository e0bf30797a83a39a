import { describe, expect, it } from 'vitest';
import { createI18n } from '@core/i18n';
import { parseImport } from '@core/lists';
import { importDetails } from './listActions';

const { t } = createI18n({ native: 'fr', uiLang: 'auto' });
const plain = (lines: string[]) => lines.map((line) => line.replace(/\u00a0/g, ' '));

describe('the import report', () => {
  it('names the first five skipped lines, then counts the others', () => {
    const text = ['a;b', ...Array.from({ length: 7 }, (_, i) => `seul ${i}`), 'x;'].join('\n');
    expect(plain(importDetails(t, parseImport(text, 'fr', 'en', 'words')))).toEqual([
      'Lignes retenues : 1 sur 9',
      ...[0, 1, 2, 3, 4].map((i) => `Ligne ${i + 2} ignorée : elle ne contient pas deux textes séparés par un séparateur reconnu (« seul ${i} »)`),
      'Autres lignes ignorées : 3',
    ]);
  });

  it('shortens a long line and shows its tabs', () => {
    const [, line] = importDetails(t, parseImport(`a;b\n${'x'.repeat(70)}\ty\tz`, 'fr', 'en', 'words'));
    expect(line).toContain(`« ${'x'.repeat(59)}…`.replace(' ', '\u00a0'));
    expect(plain(importDetails(t, parseImport('a;b\nc\td\te', 'fr', 'en', 'words')))[1]).toContain('(« c ⇥ d ⇥ e »)');
  });

  it('says nothing more when every line was taken from a file in UTF-8', () => {
    expect(importDetails(t, parseImport('a;b\nc;d', 'fr', 'en', 'words'), 'utf-8')).toEqual([]);
  });
});
