// The sidebar entries: main entries kept when their route is available, then the secondary
// entries, always shown.
import { availability } from '@core/release';

export interface NavEntry {
  path: string;
  label: string;
  icon: string;
}

const main: NavEntry[] = [
  { path: '/', label: 'nav.home', icon: '🏡' },
  { path: '/jeux/cartes', label: 'nav.cards', icon: '🃏' },
  { path: '/jeux/liens', label: 'nav.links', icon: '🔗' },
  { path: '/jeux/traduction', label: 'nav.sentences', icon: '💬' },
  { path: '/jeux/ecoute', label: 'nav.listen', icon: '🎧' },
  { path: '/jeux/dictee', label: 'nav.dictation', icon: '✍️' },
  { path: '/jeux/memoire', label: 'nav.memory', icon: '🧠' },
  { path: '/jeux/grammaire', label: 'nav.grammar', icon: '🧩' },
  { path: '/jeux/production', label: 'nav.speaking', icon: '🎙️' },
  { path: '/listes', label: 'nav.lists', icon: '📝' },
];

export const mainEntries: readonly NavEntry[] = main.filter((e) => availability.routeAvailable(e.path));

export const secondaryEntries: readonly NavEntry[] = [
  { path: '/progression', label: 'nav.progress', icon: '📈' },
  { path: '/reglages', label: 'nav.settings', icon: '⚙️' },
];
