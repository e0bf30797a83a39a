// The word games shown as cards on the home page, in order; only available ones are shown.
import { availability } from '@core/release';

export interface GameCard {
  id: string;
  path: string;
  icon: string;
  /** Diagonal background: one colour at 25 % opacity to another at 10 %. */
  gradient: string;
}

const tint = (from: string, to: string) => `linear-gradient(135deg, ${from}40, ${to}1a)`;

export const gameCatalogue: readonly GameCard[] = [
  { id: 'cartes', path: '/jeux/cartes', icon: '🃏', gradient: tint('#3b82f6', '#8b5cf6') },
  { id: 'liens', path: '/jeux/liens', icon: '🔗', gradient: tint('#10b981', '#3b82f6') },
  { id: 'traduction', path: '/jeux/traduction', icon: '💬', gradient: tint('#8b5cf6', '#f43f5e') },
  { id: 'ecoute', path: '/jeux/ecoute', icon: '🎧', gradient: tint('#f59e0b', '#f43f5e') },
  { id: 'dictee', path: '/jeux/dictee', icon: '✍️', gradient: tint('#0ea5e9', '#8b5cf6') },
  { id: 'memoire', path: '/jeux/memoire', icon: '🧠', gradient: tint('#f43f5e', '#f59e0b') },
];

export function availableGameCards(): GameCard[] {
  return gameCatalogue.filter((g) => availability.gameAvailable(g.id));
}

/** The greeting key for a local hour. */
export function greetingKey(hour: number): string {
  if (hour < 6) return 'home.night';
  if (hour < 18) return 'home.morning';
  return 'home.evening';
}
