// The release plan: what each application version adds, and the availability set of the
// running version (everything added by the versions up to and including it).

export interface ReleaseRow {
  version: string;
  langs?: string[];
  levels?: string[];
  games?: string[];
  grammar?: string[];
  features?: string[];
  themes?: string[];
}

export const releasePlan: readonly ReleaseRow[] = [
  { version: '1.0.0', langs: ['fr', 'en'], levels: ['A1'], games: ['cartes', 'liens', 'traduction', 'ecoute'] },
  { version: '1.1.0', levels: ['A2'], games: ['dictee'] },
  { version: '1.2.0', langs: ['it'] },
  { version: '1.3.0', games: ['memoire'], features: ['grammaire'], grammar: ['articles', 'pluriel'] },
  { version: '1.4.0', langs: ['es'] },
  { version: '1.5.0', levels: ['B1'], features: ['listes'] },
  { version: '1.6.0', langs: ['de'] },
  { version: '1.7.0', features: ['production'] },
  { version: '1.8.0', grammar: ['conjugaison', 'passe', 'negation', 'comparatifs'] },
  { version: '1.9.0', levels: ['B2'] },
  { version: '1.10.0', features: ['niveau', 'parcours'] },
  { version: '1.11.0', levels: ['C1'] },
];

/** The application version; tests may build the front end for another one. */
export const appVersion: string = typeof __APP_VERSION__ === 'string' ? __APP_VERSION__ : '1.0.0';

/** Compares dotted versions piece by piece; a missing piece counts as 0. */
export function compareVersions(a: string, b: string): number {
  const pa = a.split('.').map(Number);
  const pb = b.split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

const FIELDS = ['langs', 'levels', 'themes', 'games', 'grammar', 'features'] as const;
type Field = (typeof FIELDS)[number];

export class Availability {
  readonly langs = new Set<string>();
  readonly levels = new Set<string>();
  readonly themes = new Set<string>();
  readonly games = new Set<string>();
  readonly grammar = new Set<string>();
  readonly features = new Set<string>();

  constructor(version: string, plan: readonly ReleaseRow[] = releasePlan) {
    for (const row of plan) {
      if (compareVersions(row.version, version) > 0) continue;
      for (const field of FIELDS) for (const value of row[field as Field] ?? []) this[field].add(value);
    }
  }

  languageAvailable(code: string): boolean {
    return this.langs.has(code);
  }
  themeAvailable(id: string, level: string): boolean {
    return this.levels.has(level) || this.themes.has(id);
  }
  gameAvailable(id: string): boolean {
    return this.games.has(id);
  }
  grammarAvailable(id: string): boolean {
    return this.grammar.has(id);
  }
  featureAvailable(name: string): boolean {
    return this.features.has(name);
  }

  routeAvailable(path: string): boolean {
    if (path.startsWith('/listes')) return this.featureAvailable('listes');
    if (path.startsWith('/niveau')) return this.featureAvailable('niveau');
    const game = /^\/jeux\/([a-z]+)/.exec(path)?.[1];
    if (!game) return true;
    if (game === 'grammaire' || game === 'production') return this.featureAvailable(game);
    return this.gameAvailable(game);
  }
}

/** The availability set of this copy, computed once at start. */
export const availability = new Availability(appVersion);
