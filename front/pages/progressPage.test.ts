import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { useCatalogue, useContent } from '@core/catalogueStore';
import { dayKey, defaultProgress, type ProgressState } from '@core/progress';
import { forgetSharedStores } from '@core/storage';
import ProgressPage from './ProgressPage.vue';

// Wednesday 5 March 2025, 15:00 local time.
const now = new Date(2025, 2, 5, 15, 0);
const daysAgo = (n: number) => dayKey(new Date(2025, 2, 5 - n, 12));

function seed(progress: Partial<ProgressState> | null, settings: Record<string, string> = {}) {
  localStorage.clear();
  forgetSharedStores();
  const all = { native: 'fr', target: 'en', uilang: 'auto', ...settings };
  for (const [key, value] of Object.entries(all)) localStorage.setItem(`kalemba.${key}`, value);
  if (progress) localStorage.setItem('kalemba.progress', JSON.stringify({ ...defaultProgress(), ...progress }));
}

let wrapper: VueWrapper | undefined;
const show = () => (wrapper = mount(ProgressPage));
const text = (selector: string) => wrapper!.get(selector).text();
const all = (selector: string) => wrapper!.findAll(selector);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.useRealTimers();
  localStorage.clear();
  forgetSharedStores();
});

describe('the progress page', () => {
  it('a fresh state shows nothing earned yet', () => {
    seed(null);
    show();
    expect(useContent().words.length).toBe(868); // the A1 words of this version
    // The figures count the words the games can ask: those spelt the same in French and English
    // ("zéro", "la table"...) are never asked, so they would make a total nobody can reach.
    const catalogue = useCatalogue();
    const words = useContent().themes.reduce((n, theme) => n + catalogue.wordsIn(theme.id).length, 0);
    expect(words).toBe(843);

    expect(document.title).toBe('Progression');
    expect(text('h1')).toBe('📈 Progression');
    expect(text('[data-test=stat-level]')).toBe('Niveau1');
    expect(text('[data-test=stat-xp]')).toBe('XP total0');
    expect(text('[data-test=stat-streak]')).toBe('Série🔥 0');
    expect(text('[data-test=stat-mastered]')).toBe(`Mots maîtrisés0 / ${words}`);
    expect(text('[data-test=days-played]')).toBe('0 / 5 jours joués');
    expect(wrapper!.find('[data-test=week-reached]').exists()).toBe(false);

    // This version offers four games: the badge for five different games is left out.
    expect(text('[data-test=badges-title]')).toBe('Badges — 0 / 9');
    const badges = all('[data-test^=badge-]').filter((b) => b.attributes('data-unlocked') !== undefined);
    expect(badges).toHaveLength(9);
    expect(wrapper!.find('[data-test=badge-explorer]').exists()).toBe(false);
    expect(badges.every((b) => b.classes('is-locked'))).toBe(true);
    expect(badges[0].attributes('title')).toBe('Terminer une première partie');
    expect(badges[0].text()).toContain('🌱Premier pas');

    expect(wrapper!.find('[data-test=weak]').exists()).toBe(false);

    const bars = all('[data-test=chart-bar]');
    expect(bars).toHaveLength(7);
    expect(bars.every((b) => b.classes('is-faint') && b.attributes('style') === 'height: 4%;')).toBe(true);
    expect(bars.every((b) => b.text() === '')).toBe(true);
    expect(all('[data-test=chart-label]').map((l) => l.text())).toEqual(['Jeu.', 'Ven.', 'Sam.', 'Dim.', 'Lun.', 'Mar.', 'Mer.']);

    const themes = all('[data-test=vocab-line]');
    expect(themes).toHaveLength(18);
    expect(themes[0].text()).toMatch(/^👋Les bases0\/63$/);
    // The same count as the theme picker's.
    const numbers = themes.find((l) => l.text().includes('Nombres'))!;
    expect(numbers.get('[data-test=vocab-count]').text()).toBe(`0/${catalogue.wordsIn('nombres').length}`);
    expect(catalogue.wordsIn('nombres').length).toBeLessThan(53);
    expect(all('[data-test=vocab-count]').every((c) => /^0\/\d+$/.test(c.text()))).toBe(true);

    expect(text('[data-test=no-games]')).toBe("Aucune partie pour l'instant — lancez un jeu !");
    expect(all('[data-test=last-game]')).toHaveLength(0);
  });

  it('shows the learner\'s figures, weak words, week and last games', async () => {
    seed({
      xp: 1040,
      streak: 4,
      bestStreak: 4,
      lastDay: daysAgo(0),
      xpByDay: { [daysAgo(0)]: 120, [daysAgo(1)]: 30, [daysAgo(2)]: 60, [daysAgo(4)]: 20, [daysAgo(5)]: 10, [daysAgo(9)]: 500 },
      words: {
        'en:maison.house': { box: 0, due: 0, seen: 6, correct: 3 },
        'en:maison.kitchen': { box: 1, due: 0, seen: 2, correct: 1 },
        'en:maison.bed': { box: 4, due: 0, seen: 4, correct: 4 },
        'en:couleurs.red': { box: 0, due: 0, seen: 4, correct: 0 },
        'en:mylist.r1': { box: 0, due: 0, seen: 5, correct: 0 }, // a custom-list row
        'fr:couleurs.blue': { box: 0, due: 0, seen: 3, correct: 0 }, // another target language
      },
      sessions: [
        { game: 'liens', lang: 'en', score: 7, total: 8, xp: 80, at: new Date(2025, 2, 5, 14, 7).getTime() },
        { game: 'quiz', lang: 'fr', score: 5, total: 5, xp: 60, at: new Date(2025, 2, 3, 9, 30).getTime() },
      ],
    });
    show();

    expect(text('[data-test=stat-level]')).toBe('Niveau11');
    expect(text('[data-test=stat-streak]')).toBe('Série🔥 4');
    expect(text('[data-test=stat-mastered]')).toMatch(/^Mots maîtrisés1 \/ 843$/);
    expect(text('[data-test=days-played]')).toBe('5 / 5 jours joués');
    expect(text('[data-test=week-reached]')).toBe('Objectif de la semaine atteint 🎉');
    expect(wrapper!.get('[data-test=week-fill]').attributes('style')).toBe('width: 100%;');

    expect(text('[data-test=badges-title]')).toBe('Badges — 4 / 9');
    const open = all('[data-unlocked=true]').map((b) => b.attributes('data-test'));
    expect(open).toEqual(['badge-first', 'badge-streak3', 'badge-perfect', 'badge-xp1000']);

    expect(text('[data-test=weak] h2')).toBe('Mes points faibles — Anglais');
    expect(all('[data-test=weak-word]').map((w) => w.text())).toEqual([
      'redrouge0 % de réussite',
      'housela maison50 % de réussite',
      'kitchenla cuisine50 % de réussite',
    ]);

    const chart = wrapper!.get('[data-test=chart]');
    expect(chart.attributes('data-scale')).toBe('120');
    const bars = all('[data-test=chart-bar]');
    expect(bars.map((b) => b.attributes('style'))).toEqual(
      ['4%', `${(10 / 120) * 100}%`, `${(20 / 120) * 100}%`, '4%', '50%', '25%', '100%'].map((h) => `height: ${h};`),
    );
    expect(bars.map((b) => b.text())).toEqual(['', '10', '20', '', '60', '30', '120']);

    const home = all('[data-test=vocab-line]').find((l) => l.text().includes('Maison'))!;
    expect(home.get('[data-test=vocab-count]').text()).toBe('1/57'); // 58 words, "la table" never asked in English
    const [seenBar, masteredBar] = home.findAll('.track span');
    expect(seenBar.attributes('style')).toBe(`width: ${(3 / 57) * 100}%;`);
    expect(masteredBar.attributes('style')).toBe(`width: ${(1 / 57) * 100}%;`);

    const games = all('[data-test=last-game]');
    expect(games).toHaveLength(2);
    expect(games[0].text()).toMatch(/^🔗Jeu de liens7 \/ 8\+80 XP05 mars.* 14:07$/);
    expect(games[0].get('.lang-flag').attributes('aria-label')).toBe('en');
    expect(games[1].text()).toMatch(/^🎮quiz5 \/ 5\+60 XP03 mars.* 09:30$/);
    expect(games[1].get('.lang-flag').attributes('aria-label')).toBe('fr');
    expect(wrapper!.find('[data-test=no-games]').exists()).toBe(false);
  });

  it('follows the interface language and the target language', async () => {
    seed(
      {
        words: { 'fr:couleurs.blue': { box: 0, due: 0, seen: 3, correct: 1 } },
        sessions: [{ game: 'cartes', lang: 'fr', score: 3, total: 4, xp: 30, at: new Date(2025, 2, 5, 9, 5).getTime() }],
      },
      { native: 'en', target: 'fr' },
    );
    show();
    await nextTick();
    expect(document.title).toBe('Progress');
    expect(text('[data-test=days-played]')).toBe('0 / 5 days played');
    expect(text('[data-test=weak] h2')).toBe('My weak spots — French');
    expect(all('[data-test=weak-word]').map((w) => w.text())).toEqual(['bleublue33% correct']);
    expect(all('[data-test=chart-label]').map((l) => l.text())).toEqual(['Thu', 'Fri', 'Sat', 'Sun', 'Mon', 'Tue', 'Wed']);
    expect(all('[data-test=last-game]')[0].text()).toMatch(/^🃏Flashcards3 \/ 4\+30 XP05 Mar.* 09:05$/);
  });
});
