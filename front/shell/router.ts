// The routes (in the address fragment, each page loaded on first use) and the guard that lets
// through only what this version offers.
import { createRouter, createWebHashHistory, type RouteComponent, type RouteRecordRaw, type Router } from 'vue-router';
import { availability } from '@core/release';

type Loader = () => Promise<RouteComponent>;
const pages: Partial<Record<string, Loader>> = import.meta.glob<RouteComponent>('../pages/*Page.vue', { import: 'default' });
const games: Partial<Record<string, Loader>> = import.meta.glob<RouteComponent>('../games/*/*Page.vue', { import: 'default' });

/** The route table: name, path and the page's file. */
export const routeTable: ReadonlyArray<{ name: string; path: string; file: string }> = [
  { name: 'index', path: '/', file: '../pages/HomePage.vue' },
  { name: 'jeux-cartes', path: '/jeux/cartes', file: '../games/cartes/CardsPage.vue' },
  { name: 'jeux-liens', path: '/jeux/liens', file: '../games/liens/LinksPage.vue' },
  { name: 'jeux-memoire', path: '/jeux/memoire', file: '../games/memoire/MemoryPage.vue' },
  { name: 'jeux-traduction', path: '/jeux/traduction', file: '../games/traduction/TranslationPage.vue' },
  { name: 'jeux-ecoute', path: '/jeux/ecoute', file: '../games/ecoute/ListeningPage.vue' },
  { name: 'jeux-dictee', path: '/jeux/dictee', file: '../games/dictee/DictationPage.vue' },
  { name: 'jeux-grammaire', path: '/jeux/grammaire', file: '../games/grammaire/GrammarPage.vue' },
  { name: 'jeux-production', path: '/jeux/production', file: '../games/production/SpeakingPage.vue' },
  { name: 'listes', path: '/listes', file: '../pages/ListsPage.vue' },
  { name: 'listes-id', path: '/listes/:id', file: '../pages/ListPage.vue' },
  { name: 'niveau', path: '/niveau', file: '../pages/PlacementPage.vue' },
  { name: 'progression', path: '/progression', file: '../pages/ProgressPage.vue' },
  { name: 'reglages', path: '/reglages', file: '../pages/SettingsPage.vue' },
];

// A page joins the table when its file exists in the build.
export const routes: RouteRecordRaw[] = routeTable.flatMap(({ name, path, file }) => {
  const component: Loader | undefined = pages[file] ?? games[file];
  return component ? [{ name, path, component }] : [];
});

export function createAppRouter(): Router {
  const router = createRouter({ history: createWebHashHistory(), routes });
  // An unavailable route is silently replaced by the home page. Routes match whatever the case
  // of the address ("#/Listes" opens the lists), so the guard judges the path in lower case.
  router.beforeEach((to) => (availability.routeAvailable(to.path.toLowerCase()) ? true : { path: '/', replace: true }));
  return router;
}
