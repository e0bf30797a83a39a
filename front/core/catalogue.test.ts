import { describe, expect, it } from 'vitest';
import { reactive, ref } from 'vue';
import { createCatalogue, gameThemeChoice, pickDistinct, type CatalogueList } from './catalogue';
import { loadContent, type Entry } from './content';
import { defaultProgress, type ProgressState } from './progress';
import { seededRandom } from './random';
import { Availability } from './release';

const texts = {
  bases: [
    '[words]',
    'hello|bonjour|ciao|hola|hallo',
    'table|la table|il tavolo|la mesa|der Tisch',
    '[sentences]',
    'Hello!|Bonjour !|Ciao!|¡Hola!|Hallo!',
  ].join('\n'),
  couleurs: [
    '[words]',
    'orange|orange|arancione|naranja|orange',
    'red|rouge|rosso|rojo|rot',
  ].join('\n'),
};

function setup(native = 'fr', target = 'en', lists: CatalogueList[] = []) {
  const settings = reactive({ native, target }) as { native: 'fr'; target: 'en' };
  const progress = reactive({ state: defaultProgress() }) as { state: ProgressState };
  const catalogue = createCatalogue({
    content: loadContent(texts, new Availability('1.0.0')),
    settings,
    i18n: { t: (k) => k, hasKey: (k) => k === 'cat.Les essentiels', locale: ref('fr') },
    progress,
    lists: () => lists,
    now: () => 1_000_000,
  });
  return { catalogue, settings, progress };
}

describe('usable entries', () => {
  it('a word that is the same in both languages is offered by no game', () => {
    const { catalogue, settings } = setup('fr', 'en');
    expect(catalogue.wordsIn('couleurs').map((w) => w.en)).toEqual(['red']);
    expect(catalogue.wordsIn('bases').map((w) => w.en)).toEqual(['hello']); // "la table" / "table"
    settings.target = 'it' as 'en';
    expect(catalogue.wordsIn('couleurs').map((w) => w.en)).toEqual(['orange', 'red']);
  });

  it('themes count usable entries, and sentence themes need a sentence', () => {
    const { catalogue } = setup();
    const couleurs = catalogue.themes.find((t) => t.id === 'couleurs')!;
    expect(couleurs).toMatchObject({ words: 1, sentences: 0, name: 'theme.couleurs.name', custom: false });
    expect(catalogue.sentenceThemes.map((t) => t.id)).toEqual(['bases']);
    expect(catalogue.categoryName('Les essentiels')).toBe('cat.Les essentiels');
    expect(catalogue.categoryName('Inconnue')).toBe('Inconnue');
  });

  it('custom lists of the current pair (either order) come after the built-in themes', () => {
    const list: CatalogueList = {
      id: 'abc', name: 'Mes mots', langA: 'en', langB: 'fr',
      words: [{ id: 'r1', a: 'dog', b: 'chien' }, { id: 'r2', a: 'cat', b: ' ' }], sentences: [],
    };
    const other: CatalogueList = { ...list, id: 'xyz', langA: 'it', langB: 'fr' };
    const { catalogue } = setup('fr', 'en', [list, other]);
    expect(catalogue.themes.at(-1)).toMatchObject({ id: 'mes:abc', name: 'Mes mots', icon: '📝', category: 'Mes listes', words: 1, custom: true });
    expect(catalogue.themes.some((t) => t.id === 'mes:xyz')).toBe(false);
    expect(catalogue.wordsIn('mes:abc')).toEqual([{ id: 'abc.r1', theme: 'mes:abc', en: 'dog', fr: 'chien', it: '', es: '', de: '' }]);
    expect(catalogue.wordsIn('mes:xyz')).toEqual([]);
  });
});

describe('pickDistinct', () => {
  const entry = (id: string, fr: string, en: string): Entry => ({ id, theme: 't', fr, en, it: '', es: '', de: '' });
  it('never returns two entries that share a native or a target key', () => {
    const entries = [
      entry('1', "l'école", 'school'),
      entry('2', 'ecole', 'academy'), // same French key as 1 (article and accent)
      entry('3', 'la maison', 'the house'),
      entry('4', 'le foyer', 'House'), // same English key as 3
      entry('5', 'le chat', 'cat'),
    ];
    for (let seed = 0; seed < 50; seed++) {
      const picked = pickDistinct(entries, 5, 'fr', 'en', seededRandom(seed));
      expect(picked.length).toBe(3);
      expect(picked.filter((e) => e.id === '1' || e.id === '2').length).toBe(1);
      expect(picked.filter((e) => e.id === '3' || e.id === '4').length).toBe(1);
    }
    expect(pickDistinct(entries, 2, 'fr', 'en', seededRandom(1)).length).toBe(2);
  });
});

describe('due words', () => {
  it('only words with a record in the target language that is due', () => {
    const { catalogue, progress } = setup();
    expect(catalogue.dueCount).toBe(0); // never seen is not due
    progress.state.words['en:bases.hello'] = { box: 1, due: 999_999, seen: 1, correct: 1 };
    progress.state.words['en:couleurs.red'] = { box: 2, due: 2_000_000, seen: 1, correct: 1 };
    progress.state.words['it:couleurs.orange'] = { box: 1, due: 0, seen: 1, correct: 1 };
    expect(catalogue.dueWords.map((w) => w.id)).toEqual(['bases.hello']);
  });
});

describe('game theme choice', () => {
  it('falls back to "bases" when the stored theme is not offered, and stores a new choice', () => {
    const { catalogue } = setup();
    const stored = ref('couleurs');
    const words = gameThemeChoice(catalogue, stored);
    expect(words.theme.value).toBe('couleurs');
    const sentences = gameThemeChoice(catalogue, stored, { sentences: true });
    expect(sentences.theme.value).toBe('bases');
    stored.value = 'mes:deleted';
    expect(words.theme.value).toBe('bases');
    words.theme.value = 'couleurs';
    expect(stored.value).toBe('couleurs');
    expect(words.canSpeak.value).toBe(true);
  });
});
