// The built-in themes in their fixed order (every theme list and the learning path's tie-break).
import fr from '../../content/i18n/fr.json';

export type Level = 'A1' | 'A2' | 'B1' | 'B2' | 'C1';
export const levels: readonly Level[] = ['A1', 'A2', 'B1', 'B2', 'C1'];

export interface ThemeRecord {
  id: string;
  /** French name; the displayed one comes from "theme.<id>.name". */
  name: string;
  icon: string;
  level: Level;
  /** French group name, displayed through "cat.<category>". */
  category: string;
  /** French description; the displayed one comes from "theme.<id>.desc". */
  description: string;
  /** Expected number of words and sentences of the theme's text (the content check). */
  words: number;
  sentences: number;
}

const french = fr as Record<string, string>;

type Row = [id: string, level: Level, category: string, icon: string, name: string, words: number, sentences: number];

// Family and cook icons are joined with zero-width joiners so that each shows as one emoji.
// prettier-ignore
const rows: Row[] = [
  ["bases", "A1", "Les essentiels", "👋", "Les bases", 63, 31],
  ["couleurs", "A1", "Les essentiels", "🎨", "Couleurs", 28, 16],
  ["nombres", "A1", "Les essentiels", "🔢", "Nombres", 53, 16],
  ["temps", "A1", "Les essentiels", "📅", "Jours & temps", 60, 26],
  ["questions", "A1", "Les essentiels", "❓", "Poser des questions", 24, 40],
  ["petitsmots", "A1", "Les essentiels", "🔤", "Petits mots", 67, 21],
  ["adjectifs", "A1", "Les essentiels", "✨", "Adjectifs courants", 64, 22],
  ["verbes", "A1", "Les essentiels", "🏃", "Verbes essentiels", 67, 30],
  ["verbes2", "A2", "Les essentiels", "🛠️", "Verbes du quotidien", 60, 25],
  ["verbes3", "B1", "Les essentiels", "🚀", "Verbes pour aller plus loin", 50, 0],
  ["famille", "A1", "Les personnes", "👨‍👩‍👧", "Famille", 39, 25],
  ["corps", "A1", "Les personnes", "🖐️", "Corps humain", 45, 15],
  ["emotions", "A2", "Les personnes", "😊", "Émotions & caractère", 47, 20],
  ["pays", "A2", "Les personnes", "🌍", "Pays & nationalités", 40, 10],
  ["metiers", "A2", "Les personnes", "👩‍🍳", "Métiers", 48, 15],
  ["vetements", "A1", "Les personnes", "👕", "Vêtements", 46, 15],
  ["sante", "A2", "Les personnes", "🩺", "Santé", 43, 25],
  ["nourriture", "A1", "La vie quotidienne", "🥐", "Nourriture", 46, 22],
  ["fruitslegumes", "A1", "La vie quotidienne", "🍎", "Fruits & légumes", 46, 10],
  ["boissons", "A1", "La vie quotidienne", "☕", "Boissons & desserts", 30, 10],
  ["restaurant", "A2", "La vie quotidienne", "🍽️", "Au restaurant", 26, 40],
  ["courses", "A2", "La vie quotidienne", "🛒", "Faire les courses", 28, 34],
  ["argent", "A2", "La vie quotidienne", "💶", "Argent & banque", 32, 20],
  ["maison", "A1", "La vie quotidienne", "🏠", "Maison", 58, 25],
  ["routine", "A2", "La vie quotidienne", "⏰", "Routine quotidienne", 35, 30],
  ["travail", "A2", "La vie quotidienne", "💼", "Au travail", 44, 25],
  ["ecole", "A2", "La vie quotidienne", "🎓", "École & études", 44, 20],
  ["technologie", "A2", "La vie quotidienne", "💻", "Technologie", 43, 20],
  ["cuisine", "A2", "La vie quotidienne", "🍳", "Cuisine & ustensiles", 50, 0],
  ["toilette", "A2", "La vie quotidienne", "🧼", "Salle de bains & ménage", 50, 0],
  ["bureau", "B1", "La vie quotidienne", "🖇️", "Bureau & carrière", 50, 0],
  ["outils", "B1", "La vie quotidienne", "🔧", "Outils & bricolage", 50, 0],
  ["voyage", "A1", "Voyager et sortir", "✈️", "Voyage", 35, 30],
  ["transports", "A2", "Voyager et sortir", "🚆", "Transports", 39, 20],
  ["hotel", "A2", "Voyager et sortir", "🏨", "Hôtel & logement", 27, 25],
  ["ville", "A1", "Voyager et sortir", "🏙️", "En ville", 41, 25],
  ["orienter", "A2", "Voyager et sortir", "🧭", "S'orienter", 25, 30],
  ["loisirs", "A2", "Voyager et sortir", "⚽", "Loisirs & sport", 37, 25],
  ["culture", "B1", "Voyager et sortir", "🎬", "Culture & sorties", 31, 15],
  ["sports", "A2", "Voyager et sortir", "🏅", "Sports & compétitions", 50, 0],
  ["musique", "A2", "Voyager et sortir", "🎵", "Musique & instruments", 50, 0],
  ["voiture", "A2", "Voyager et sortir", "🚗", "Voiture & route", 50, 0],
  ["animaux", "A1", "La nature", "🦔", "Animaux", 56, 13],
  ["nature", "A2", "La nature", "🌳", "Nature & paysages", 44, 10],
  ["jardin", "A2", "La nature", "🌻", "Jardin", 50, 0],
  ["mer", "A2", "La nature", "🐠", "Mer, oiseaux & insectes", 50, 0],
  ["meteo", "A2", "La nature", "⛅", "Météo", 26, 20],
  ["urgences", "B1", "Communiquer", "🚨", "Urgences & problèmes", 25, 27],
  ["opinions", "B1", "Communiquer", "💭", "Donner son avis", 26, 35],
  ["conversation", "B1", "Communiquer", "🗣️", "Conversation courante", 0, 41],
  ["economie", "B2", "Niveau B2", "📈", "Économie & finance", 35, 17],
  ["politique", "B2", "Niveau B2", "🏛️", "Politique & société", 30, 18],
  ["medias", "B2", "Niveau B2", "📰", "Médias & actualités", 31, 18],
  ["environnement", "B2", "Niveau B2", "🌱", "Environnement & climat", 34, 18],
  ["sciences", "B2", "Niveau B2", "🔬", "Sciences & recherche", 34, 18],
  ["droit", "B2", "Niveau B2", "⚖️", "Justice & droit", 29, 17],
  ["entreprise", "B2", "Niveau B2", "🏢", "Entreprise & management", 32, 18],
  ["medecine", "B2", "Niveau B2", "🏥", "Médecine & hôpital", 28, 18],
  ["sentiments", "B2", "Niveau B2", "💞", "Sentiments & relations", 32, 17],
  ["connecteurs", "B2", "Niveau B2", "🧩", "Connecteurs logiques", 31, 18],
  ["verbes4", "B2", "Niveau B2", "🎯", "Verbes avancés", 33, 18],
  ["adjectifs2", "B2", "Niveau B2", "🎭", "Adjectifs nuancés", 40, 18],
  ["debat", "C1", "Niveau C1", "🗣️", "Débat & argumentation", 27, 16],
  ["societe", "C1", "Niveau C1", "🌐", "Société & enjeux", 27, 15],
  ["arts", "C1", "Niveau C1", "🎭", "Arts & littérature", 20, 15],
  ["philosophie", "C1", "Niveau C1", "🤔", "Idées & philosophie", 22, 14],
  ["verbes5", "C1", "Niveau C1", "🎓", "Verbes experts", 16, 14],
  ["adjectifs3", "C1", "Niveau C1", "💎", "Adjectifs experts", 22, 14],
];

export const themeTable: readonly ThemeRecord[] = rows.map(([id, level, category, icon, name, words, sentences]) => ({
  id,
  name,
  icon,
  level,
  category,
  description: french[`theme.${id}.desc`] ?? '',
  words,
  sentences,
}));

/** The default theme of every game. */
export const defaultThemeId = 'bases';
