import { describe, expect, it } from 'vitest';
import { ContentError, loadContent, parseTheme, slug } from './content';
import { Availability } from './release';

describe('slug', () => {
  it.each([
    ['to take off (clothes)', 'to-take-off-clothes'],
    ['thank you', 'thank-you'],
    ['cream (colour)', 'cream-colour'],
    ['café', 'cafe'],
    ["What's this?", 'what-s-this'],
    ['  --Hello--  ', 'hello'],
    ['24 hours', '24-hours'],
  ])('%s', (text, expected) => expect(slug(text)).toBe(expected));
});

describe('theme text', () => {
  it('parses words and sentences with their ids, across repeated sections', () => {
    const text = [
      '# Format : en|fr|it|es|de',
      '[words]',
      '  house | la maison|la casa|la casa|das Haus  ',
      '[sentences]',
      'Hello!|Bonjour !|Ciao!|¡Hola!|Hallo!',
      '',
      '[words]',
      'to take off (clothes)|enlever|togliere|quitarse|ausziehen',
      '[sentences]',
      'Thanks.|Merci.|Grazie.|Gracias.|Danke.',
    ].join('\n');
    const t = parseTheme('maison', text);
    expect(t.words.map((w) => w.id)).toEqual(['maison.house', 'maison.to-take-off-clothes']);
    expect(t.words[0]).toEqual({ id: 'maison.house', theme: 'maison', en: 'house', fr: 'la maison', it: 'la casa', es: 'la casa', de: 'das Haus' });
    expect(t.sentences.map((s) => s.id)).toEqual(['maison.1', 'maison.2']);
  });

  it('a text of comments, blank lines and a section header has no entries', () => {
    expect(parseTheme('vide', '# rien\n\n[words]\n')).toEqual({ words: [], sentences: [] });
    expect(parseTheme('absent', undefined)).toEqual({ words: [], sentences: [] });
  });

  it.each([
    ['an empty fifth field', '[words]\nhouse|la maison|la casa|la casa|', 2, 'house|la maison|la casa|la casa|'],
    ['six fields', '# x\n\n[words]\na|b|c|d|e|f', 4, 'a|b|c|d|e|f'],
    ['four fields', '[sentences]\na|b|c|d', 2, 'a|b|c|d'],
    ['an entry before any section', 'house|la maison|la casa|la casa|das Haus', 1, 'house|la maison|la casa|la casa|das Haus'],
    ['a blank field in the middle', '[words]\n a | |c|d|e ', 2, 'a | |c|d|e'],
  ])('rejects %s with the line number and the trimmed line', (_, text, line, shown) => {
    expect(() => parseTheme('maison', text)).toThrow(ContentError);
    expect(() => parseTheme('maison', text)).toThrow(`Thème « maison », ligne ${line} invalide : ${shown}`);
  });
});

describe('loading', () => {
  const texts = {
    bases: '[words]\nhello|bonjour|ciao|hola|hallo',
    verbes2: '[words]\nto fix|réparer|riparare|arreglar|reparieren',
    debat: '[words]\nthis line is broken',
  };
  it('parses only the themes of available levels, in table order', () => {
    const c = loadContent(texts, new Availability('1.0.0'));
    expect(c.themes.map((t) => t.id)).toContain('bases');
    expect(c.themes.every((t) => t.level === 'A1')).toBe(true);
    expect(c.words.map((w) => w.id)).toEqual(['bases.hello']);
  });
  it('a broken theme of an available level stops the loading', () => {
    expect(() => loadContent(texts, new Availability('1.11.0'))).toThrow('Thème « debat », ligne 2 invalide : this line is broken');
  });
});
