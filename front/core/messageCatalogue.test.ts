// The message catalogue in its five languages: the same 490 keys everywhere, grouped as the
// interface uses them, the same placeholders in every language, and the texts the application
// quotes elsewhere (screens, tables, examples) present word for word.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import de from '@content/i18n/de.json';
import en from '@content/i18n/en.json';
import es from '@content/i18n/es.json';
import fr from '@content/i18n/fr.json';
import it_ from '@content/i18n/it.json';
import { formatMessage, hasPluralChoice, placeholderNames } from './messages';

const catalogues: Record<string, Record<string, unknown>> = { fr, en, it: it_, es, de };
const languages = ['fr', 'en', 'it', 'es', 'de'];
const text = (lang: string, key: string) => catalogues[lang][key] as string;

// The interface keys, group by group.
const interfaceKeys: Record<string, string[]> = {
  lang: ["lang.fr", "lang.en", "lang.it", "lang.es", "lang.de"],
  langMid: ["langMid.fr", "langMid.en", "langMid.it", "langMid.es", "langMid.de"],
  cat: ["cat.Les essentiels", "cat.Les personnes", "cat.La vie quotidienne", "cat.Voyager et sortir", "cat.La nature", "cat.Communiquer", "cat.Niveau B2", "cat.Niveau C1", "cat.Mes listes", "cat.Règles"],
  common: ["common.back", "common.backHome", "common.next", "common.replay", "common.home", "common.listen", "common.listenSlow", "common.check", "common.cancel", "common.confirm", "common.delete", "common.perfect", "common.almost", "common.wrong", "common.accents", "common.words", "common.sentences", "common.days", "common.unknown", "common.by"],
  nav: ["nav.home", "nav.cards", "nav.links", "nav.sentences", "nav.listen", "nav.dictation", "nav.memory", "nav.grammar", "nav.speaking", "nav.lists", "nav.progress", "nav.settings"],
  header: ["header.speak", "header.learn", "header.myLang", "header.targetLang", "header.swap", "header.streak", "header.xp", "header.level"],
  update: ["update.available", "update.downloadStarted", "update.showNotes", "update.hideNotes", "update.installing", "update.download", "update.restart", "update.errorOpen", "update.errorFailed"],
  notes: ["notes.added", "notes.changed", "notes.fixed", "notes.removed"],
  splash: ["splash.tagline"],
  shell: ["shell.great", "shell.good", "shell.start", "shell.courage", "shell.rightAnswers"],
  picker: ["picker.themes", "picker.default"],
  game: ["game.cartes.name", "game.cartes.skill", "game.cartes.desc", "game.liens.name", "game.liens.skill", "game.liens.desc", "game.traduction.name", "game.traduction.skill", "game.traduction.desc", "game.ecoute.name", "game.ecoute.skill", "game.ecoute.desc", "game.dictee.name", "game.dictee.skill", "game.dictee.desc", "game.memoire.name", "game.memoire.skill", "game.memoire.desc", "game.grammaire.name", "game.production.name"],
  home: ["home.night", "home.morning", "home.evening", "home.ready", "home.subtitle", "home.reviewDue", "home.reviewCards", "home.listen", "home.path.title", "home.path.next", "home.path.finished", "home.path.levelTest", "home.path.continue", "home.goal.title", "home.goal.progress", "home.goal.reached", "home.streak.title", "home.streak.unit", "home.streak.hint", "home.level.title", "home.level.toNext", "home.games"],
  cards: ["cards.dueBanner", "cards.backToTheme", "cards.clickFlip", "cards.spaceFlip", "cards.again", "cards.knew"],
  links: ["links.help", "links.errors"],
  tr: ["tr.assemble", "tr.type", "tr.translateTo", "tr.tapWords", "tr.placeholder"],
  listen: ["listen.noVoice", "listen.noVoiceShort", "listen.seeHow", "listen.question"],
  dict: ["dict.instruction", "dict.translation", "dict.placeholder", "dict.perfect", "dict.errors", "dict.yourAnswer", "dict.solution"],
  mem: ["mem.moves", "mem.pairs", "mem.time"],
  gram: ["gram.topic.articles.name", "gram.topic.articles.desc", "gram.topic.pluriel.name", "gram.topic.pluriel.desc", "gram.topic.conjugaison.name", "gram.topic.conjugaison.desc", "gram.topic.negation.name", "gram.topic.negation.desc", "gram.topic.passe.name", "gram.topic.passe.desc", "gram.topic.comparatifs.name", "gram.topic.comparatifs.desc", "gram.q.articles", "gram.q.pluriel", "gram.q.conjugaison", "gram.q.negation", "gram.q.passe", "gram.q.comparatifs"],
  speak: ["speak.installedOnly", "speak.words", "speak.sentences", "speak.instruction", "speak.record", "speak.stop", "speak.recording", "speak.checking", "speak.hint", "speak.heard", "speak.heardNothing", "speak.micDenied", "speak.problem", "speak.modelTitle", "speak.modelDesc"],
  mic: ["mic.err.no_mic", "mic.err.mic_config", "mic.err.mic_open", "mic.err.mic_start", "mic.err.mic_timeout", "mic.err.recording_active", "mic.err.no_recording", "mic.err.recording_stop", "mic.err.no_speech", "mic.err.model_load", "mic.err.recognition", "mic.err.model_missing", "mic.err.other"],
  placement: ["placement.title", "placement.intro", "placement.start", "placement.last", "placement.question", "placement.seeResult", "placement.recommended", "placement.skipped", "placement.fromScratch", "placement.adopt", "placement.retry"],
  prog: ["prog.title", "prog.level", "prog.totalXp", "prog.streak", "prog.mastered", "prog.weekGoal", "prog.daysPlayed", "prog.weekReached", "prog.badges", "prog.weakTitle", "prog.weakHelp", "prog.weakRate", "prog.thisWeek", "prog.vocab", "prog.vocabHelp", "prog.lastGames", "prog.noGames"],
  badge: ["badge.first.name", "badge.first.desc", "badge.streak3.name", "badge.streak3.desc", "badge.streak7.name", "badge.streak7.desc", "badge.streak30.name", "badge.streak30.desc", "badge.seen100.name", "badge.seen100.desc", "badge.master25.name", "badge.master25.desc", "badge.master200.name", "badge.master200.desc", "badge.perfect.name", "badge.perfect.desc", "badge.xp1000.name", "badge.xp1000.desc", "badge.explorer.name", "badge.explorer.desc"],
  set: ["set.title", "set.languages", "set.iSpeak", "set.iLearn", "set.uiLang", "set.uiAuto", "set.gameSound", "set.effects", "set.autoSpeak", "set.voiceSpeed", "set.dailyGoal", "set.reminder", "set.reminderHelp", "set.reminderOpen", "set.reminderDev", "set.reminderEnable", "set.reminderTime", "set.reminderDenied", "set.reminderSending", "set.reminderSent", "set.reminderFailed", "set.reminderTest", "set.reminderMessage", "set.reminderPreview", "set.voices", "set.voicesHelp", "set.voice.en", "set.voice.fr", "set.voice.it", "set.voice.es", "set.voice.de", "set.voiceFallback", "set.voiceMissing", "set.voiceTest", "set.credits", "set.whatsNew", "set.data", "set.dataHelp", "set.reset", "set.resetConfirm", "set.footer"],
  res: ["res.size", "res.download", "res.downloading", "res.keepOpen", "res.error", "res.offline", "res.retry"],
  lists: ["lists.title", "lists.new", "lists.intro", "lists.newTitle", "lists.name", "lists.namePlaceholder", "lists.iKnow", "lists.andLearn", "lists.fromLang", "lists.pairNote", "lists.create", "lists.empty", "lists.play", "lists.addFirst", "lists.edit", "lists.footer"],
  list: ["list.notFound", "list.backToLists", "list.gone", "list.listName", "list.languages", "list.tabWords", "list.tabSentences", "list.phWordA", "list.phWordB", "list.phSentA", "list.phSentB", "list.ariaIn", "list.add", "list.full", "list.noWords", "list.noSentences", "list.rowLabel", "list.duplicateRow", "list.incomplete", "list.deleteRow", "list.duplicates.word", "list.duplicates.sentence", "list.import", "list.closeImport", "list.copy", "list.copied", "list.exportCsv", "list.saving", "list.saved", "list.exportFailed", "list.clearConfirm", "list.clearWords", "list.clearSentences", "list.importHelp", "list.importAdd", "list.importFile", "list.importNone", "list.importTooBig", "list.importAdded.word", "list.importAdded.sentence", "list.importSkipped", "list.importCut", "list.autosave", "list.fileWords", "list.fileSentences", "list.fileDefault"],
};

// Keys per group (the prefix before the first ".").
const groupCounts: Record<string, number> = {
  theme: 136, lang: 5, langMid: 5, cat: 10, common: 20, nav: 12, header: 8, update: 9, notes: 4, splash: 1, shell: 5, picker: 2, game: 20, home: 22, cards: 6, links: 2, tr: 5, listen: 4, dict: 7, mem: 3, gram: 18, speak: 15, mic: 13, placement: 11, prog: 17, badge: 20, set: 41, res: 7, lists: 16, list: 46,
};

// The French theme names of the theme table.
const themeNames: [id: string, fr: string][] = [
  ["bases", "Les bases"],
  ["couleurs", "Couleurs"],
  ["nombres", "Nombres"],
  ["temps", "Jours & temps"],
  ["questions", "Poser des questions"],
  ["petitsmots", "Petits mots"],
  ["adjectifs", "Adjectifs courants"],
  ["verbes", "Verbes essentiels"],
  ["verbes2", "Verbes du quotidien"],
  ["verbes3", "Verbes pour aller plus loin"],
  ["famille", "Famille"],
  ["corps", "Corps humain"],
  ["emotions", "Émotions & caractère"],
  ["pays", "Pays & nationalités"],
  ["metiers", "Métiers"],
  ["vetements", "Vêtements"],
  ["sante", "Santé"],
  ["nourriture", "Nourriture"],
  ["fruitslegumes", "Fruits & légumes"],
  ["boissons", "Boissons & desserts"],
  ["restaurant", "Au restaurant"],
  ["courses", "Faire les courses"],
  ["argent", "Argent & banque"],
  ["maison", "Maison"],
  ["routine", "Routine quotidienne"],
  ["travail", "Au travail"],
  ["ecole", "École & études"],
  ["technologie", "Technologie"],
  ["cuisine", "Cuisine & ustensiles"],
  ["toilette", "Salle de bains & ménage"],
  ["bureau", "Bureau & carrière"],
  ["outils", "Outils & bricolage"],
  ["voyage", "Voyage"],
  ["transports", "Transports"],
  ["hotel", "Hôtel & logement"],
  ["ville", "En ville"],
  ["orienter", "S'orienter"],
  ["loisirs", "Loisirs & sport"],
  ["culture", "Culture & sorties"],
  ["sports", "Sports & compétitions"],
  ["musique", "Musique & instruments"],
  ["voiture", "Voiture & route"],
  ["animaux", "Animaux"],
  ["nature", "Nature & paysages"],
  ["jardin", "Jardin"],
  ["mer", "Mer, oiseaux & insectes"],
  ["meteo", "Météo"],
  ["urgences", "Urgences & problèmes"],
  ["opinions", "Donner son avis"],
  ["conversation", "Conversation courante"],
  ["economie", "Économie & finance"],
  ["politique", "Politique & société"],
  ["medias", "Médias & actualités"],
  ["environnement", "Environnement & climat"],
  ["sciences", "Sciences & recherche"],
  ["droit", "Justice & droit"],
  ["entreprise", "Entreprise & management"],
  ["medecine", "Médecine & hôpital"],
  ["sentiments", "Sentiments & relations"],
  ["connecteurs", "Connecteurs logiques"],
  ["verbes4", "Verbes avancés"],
  ["adjectifs2", "Adjectifs nuancés"],
  ["debat", "Débat & argumentation"],
  ["societe", "Société & enjeux"],
  ["arts", "Arts & littérature"],
  ["philosophie", "Idées & philosophie"],
  ["verbes5", "Verbes experts"],
  ["adjectifs3", "Adjectifs experts"],
];
const badges: [id: string, name: string, desc: string][] = [
  ["first", "Premier pas", "Terminer une première partie"],
  ["streak3", "En chauffe", "Jouer 3 jours de suite"],
  ["streak7", "Une semaine !", "Jouer 7 jours de suite"],
  ["streak30", "Assidu", "Jouer 30 jours de suite"],
  ["seen100", "Curieux", "Rencontrer 100 mots"],
  ["master25", "Mémoire d'éléphant", "Maîtriser 25 mots"],
  ["master200", "Polyglotte en herbe", "Maîtriser 200 mots"],
  ["perfect", "Sans faute", "Réussir une partie de 5 questions ou plus sans erreur"],
  ["xp1000", "Pile électrique", "Gagner 1 000 XP"],
  ["explorer", "Explorateur", "Essayer 5 jeux différents"],
];

/** The keys whose French text carries a plural choice. */
const pluralKeys = [
  'common.words', 'common.sentences', 'common.days', 'picker.themes', 'home.reviewDue', 'home.streak.unit',
  'cards.dueBanner', 'links.errors', 'list.duplicates.word', 'list.duplicates.sentence', 'list.importAdded.word',
  'list.importAdded.sentence', 'list.importSkipped', 'list.importCut',
];

// French texts of the screens and tables outside the shared groups.
const frenchOnly: [key: string, fr: string][] = [
  ["res.size", "{size} Mo"],
  ["res.keepOpen", "Vous pouvez continuer à utiliser Kalemba pendant ce temps, sans le fermer. Si la connexion est coupée, le téléchargement reprendra là où il s'est arrêté."],
  ["res.offline", "Impossible de joindre le serveur de Kalemba : vérifiez votre connexion internet."],
  ["res.retry", "Réessayer"],
  ["update.available", "✨ Nouvelle version de Kalemba disponible (v{version})"],
  ["update.downloadStarted", "Le téléchargement démarre dans votre navigateur. Ouvrez le fichier .dmg, puis glissez Kalemba dans « Applications » pour remplacer l'ancienne version."],
  ["update.showNotes", "Voir les nouveautés"],
  ["update.hideNotes", "Masquer les nouveautés"],
  ["update.installing", "Installation…"],
  ["update.download", "Télécharger la mise à jour"],
  ["update.restart", "Mettre à jour et redémarrer"],
  ["notes.added", "Ajouté"],
  ["notes.changed", "Modifié"],
  ["notes.fixed", "Corrigé"],
  ["notes.removed", "Supprimé"],
  ["list.fileWords", "mots"],
  ["list.fileSentences", "phrases"],
  ["lists.title", "Mes listes"],
  ["lists.new", "+ Nouvelle liste"],
  ["lists.namePlaceholder", "Ex. : Vocabulaire du voyage"],
  ["lists.play", "▶ Jouer"],
  ["prog.title", "📈 Progression"],
  ["prog.level", "Niveau"],
  ["prog.totalXp", "XP total"],
  ["prog.streak", "Série"],
  ["prog.mastered", "Mots maîtrisés"],
  ["prog.weekGoal", "Objectif de la semaine"],
  ["prog.daysPlayed", "{n} / {goal} jours joués"],
  ["prog.weekReached", "Objectif de la semaine atteint 🎉"],
  ["prog.badges", "Badges — {n} / {total}"],
  ["prog.weakTitle", "Mes points faibles — {lang}"],
  ["prog.weakHelp", "Les mots où vous vous trompez le plus souvent : à revoir en priorité."],
  ["prog.weakRate", "{pct} % de réussite"],
  ["prog.thisWeek", "Cette semaine"],
  ["prog.vocab", "Vocabulaire — {lang}"],
  ["prog.vocabHelp", "Un mot est « maîtrisé » après plusieurs bonnes réponses espacées dans le temps."],
  ["prog.lastGames", "Dernières parties"],
  ["prog.noGames", "Aucune partie pour l'instant — lancez un jeu !"],
  ["placement.title", "Test de niveau"],
  ["placement.intro", "{n} mots de plus en plus difficiles en {lang}, pour trouver par où commencer. Cela prend 2 minutes et ne change rien à votre progression."],
  ["placement.start", "Commencer le test"],
  ["placement.last", "Dernier résultat : niveau conseillé {level}."],
  ["placement.question", "Que signifie ce mot en {lang} ?"],
  ["placement.seeResult", "Voir mon niveau"],
  ["placement.recommended", "Niveau conseillé pour commencer"],
  ["placement.skipped", "Les niveaux {levels} seront considérés comme acquis dans votre parcours."],
  ["placement.fromScratch", "Vous commencez par les bases : parfait pour bien démarrer."],
  ["placement.adopt", "Adopter ce niveau"],
  ["placement.retry", "Refaire le test"],
  ["set.reminderMessage", "C'est l'heure de votre session Kalemba du jour ! 🦔"],
  ["set.reminderPreview", "Ceci est un aperçu du rappel quotidien."],
  ["set.title", "⚙️ Réglages"],
  ["set.languages", "Langues"],
  ["set.uiLang", "Langue de l'application"],
  ["set.uiAuto", "Automatique (comme « Je parle »)"],
  ["set.gameSound", "Jeu et son"],
  ["set.effects", "Effets sonores"],
  ["set.autoSpeak", "Lire à voix haute les mots et les phrases"],
  ["set.voiceSpeed", "Vitesse de la voix"],
  ["set.dailyGoal", "Objectif quotidien"],
  ["set.reminder", "Rappel quotidien"],
  ["set.reminderEnable", "Activer le rappel"],
  ["set.reminderTime", "À quelle heure"],
  ["set.reminderTest", "Tester maintenant"],
  ["set.reminderSending", "Envoi…"],
  ["set.reminderSent", "✓ Envoyée"],
  ["set.reminderFailed", "✗ Échec"],
  ["set.voices", "Voix"],
  ["set.voicesHelp", "Les voix des langues que vous utilisez se téléchargent automatiquement, une seule fois. Elles fonctionnent ensuite sans connexion internet."],
  ["res.downloading", "Téléchargement…"],
  ["res.error", "Téléchargement impossible : vérifiez votre connexion internet puis réessayez. Il reprendra là où il s'est arrêté."],
  ["set.voiceFallback", "Voix intégrée introuvable : voix du système utilisée ({name})"],
  ["set.voiceMissing", "Voix pas encore téléchargée"],
  ["set.voiceTest", "▶ Tester"],
  ["set.whatsNew", "Nouveautés de la version {version}"],
  ["set.data", "Données"],
  ["set.dataHelp", "Votre progression est stockée uniquement sur cet ordinateur."],
  ["set.reset", "Réinitialiser ma progression"],
  ["set.resetConfirm", "Cliquez à nouveau pour confirmer"],
  ["set.footer", "Kalemba {version} — une application"],
  ["cards.dueBanner", "🔁 Révision du jour : {n} {n|mot dû|mots dus}, tous thèmes confondus."],
  ["cards.backToTheme", "Revenir à un thème"],
  ["cards.clickFlip", "Cliquez pour retourner"],
  ["cards.again", "À revoir"],
  ["cards.knew", "Je le savais"],
  ["cards.spaceFlip", "Espace pour retourner la carte"],
  ["links.help", "Cliquez un mot, puis sa traduction."],
  ["links.errors", "{n} {n|erreur|erreurs}"],
  ["mem.moves", "Coups"],
  ["mem.pairs", "Paires"],
  ["mem.time", "Temps"],
  ["tr.assemble", "🧩 Assembler"],
  ["tr.type", "⌨️ Écrire"],
  ["tr.translateTo", "Traduisez en {lang}"],
  ["tr.tapWords", "Touchez les mots pour construire la phrase"],
  ["tr.placeholder", "En {lang}…"],
  ["listen.noVoice", "Aucune voix en {lang} n'est installée sur cet ordinateur : la prononciation risque d'être incorrecte."],
  ["listen.seeHow", "Voir comment en installer une"],
  ["listen.question", "Que signifie ce mot en {lang} ?"],
  ["listen.noVoiceShort", "Aucune voix en {lang} n'est installée sur cet ordinateur."],
  ["dict.instruction", "Écoutez la phrase puis écrivez-la en {lang}"],
  ["dict.placeholder", "Écrivez ce que vous entendez…"],
  ["dict.perfect", "Sans faute !"],
  ["dict.errors", "Il y a des erreurs :"],
  ["dict.yourAnswer", "Votre réponse"],
  ["dict.solution", "Solution"],
  ["gram.topic.articles.name", "Articles"],
  ["gram.q.articles", "Quel article ?"],
  ["gram.topic.pluriel.name", "Pluriel"],
  ["gram.q.pluriel", "Quel est le pluriel de ce mot ?"],
  ["gram.topic.conjugaison.name", "Conjugaison"],
  ["gram.q.conjugaison", "Quelle est la bonne forme ?"],
  ["gram.topic.negation.name", "Négation"],
  ["gram.q.negation", "Quelle est la forme négative de cette phrase ?"],
  ["gram.topic.passe.name", "Passé"],
  ["gram.q.passe", "Quelle est la bonne forme du passé ?"],
  ["gram.topic.comparatifs.name", "Comparatifs"],
  ["gram.q.comparatifs", "Comment compléter cette comparaison ?"],
];

const frenchAndEnglish: [key: string, fr: string, en: string][] = [
  ["common.back", "Retour", "Back"],
  ["common.backHome", "Retour à l'accueil", "Back to home"],
  ["common.next", "Suivant", "Next"],
  ["common.replay", "Rejouer", "Play again"],
  ["common.home", "Accueil", "Home"],
  ["common.listen", "Écouter", "Listen"],
  ["common.listenSlow", "Écouter lentement", "Listen slowly"],
  ["common.check", "Vérifier", "Check"],
  ["common.cancel", "Annuler", "Cancel"],
  ["common.confirm", "Confirmer", "Confirm"],
  ["common.delete", "Supprimer", "Delete"],
  ["common.perfect", "Parfait !", "Perfect!"],
  ["common.almost", "Presque !", "Almost!"],
  ["common.wrong", "Pas tout à fait…", "Not quite…"],
  ["common.accents", "Correct — attention aux accents !", "Correct — mind the accents!"],
  ["common.words", "{n} {n|mot|mots}", "{n} {n|word|words}"],
  ["common.sentences", "{n} {n|phrase|phrases}", "{n} {n|sentence|sentences}"],
  ["common.days", "{n} {n|jour|jours}", "{n} {n|day|days}"],
  ["common.unknown", "Erreur inattendue.", "Unexpected error."],
  ["common.by", "par Meltrova", "by Meltrova"],
  ["nav.home", "Accueil", "Home"],
  ["nav.cards", "Cartes", "Flashcards"],
  ["nav.links", "Jeu de liens", "Matching game"],
  ["nav.sentences", "Phrases", "Sentences"],
  ["nav.listen", "Écoute", "Listening"],
  ["nav.dictation", "Dictée", "Dictation"],
  ["nav.memory", "Mémoire", "Memory"],
  ["nav.grammar", "Grammaire", "Grammar"],
  ["nav.speaking", "Production orale", "Speaking practice"],
  ["nav.lists", "Mes listes", "My lists"],
  ["nav.progress", "Progression", "Progress"],
  ["nav.settings", "Réglages", "Settings"],
  ["header.speak", "Je parle", "I speak"],
  ["header.learn", "j'apprends", "I'm learning"],
  ["header.myLang", "Ma langue", "My language"],
  ["header.targetLang", "Langue apprise", "Language I'm learning"],
  ["header.swap", "Inverser les langues", "Swap languages"],
  ["header.streak", "Série de jours consécutifs", "Consecutive days streak"],
  ["header.xp", "Points d'expérience", "Experience points"],
  ["header.level", "Niveau {n}", "Level {n}"],
  ["splash.tagline", "Apprenez les langues en jouant", "Learn languages while you play"],
  ["shell.great", "Extraordinaire !", "Outstanding!"],
  ["shell.good", "Très bien joué !", "Well played!"],
  ["shell.start", "Bon début, continuez !", "Good start, keep going!"],
  ["shell.courage", "Courage, ça viendra !", "Keep at it, you'll get there!"],
  ["shell.rightAnswers", "réponses justes ({pct} %)", "correct answers ({pct}%)"],
  ["picker.themes", "{n} {n|thème|thèmes}", "{n} {n|theme|themes}"],
  ["picker.default", "Thèmes", "Themes"],
  ["game.cartes.name", "Cartes", "Flashcards"],
  ["game.cartes.skill", "Mémoriser", "Memorise"],
  ["game.cartes.desc", "Retournez les cartes et révisez avec la répétition espacée.", "Flip the cards and review with spaced repetition."],
  ["game.liens.name", "Jeu de liens", "Matching game"],
  ["game.liens.skill", "Associer", "Match"],
  ["game.liens.desc", "Reliez chaque mot à sa traduction.", "Link each word to its translation."],
  ["game.traduction.name", "Phrases à traduire", "Sentences to translate"],
  ["game.traduction.skill", "Construire", "Build"],
  ["game.traduction.desc", "Assemblez ou tapez la traduction de phrases complètes.", "Assemble or type the translation of full sentences."],
  ["game.ecoute.name", "Écoute", "Listening"],
  ["game.ecoute.skill", "Comprendre", "Understand"],
  ["game.ecoute.desc", "Écoutez un mot puis trouvez sa signification.", "Listen to a word, then find its meaning."],
  ["game.dictee.name", "Dictée", "Dictation"],
  ["game.dictee.skill", "Écrire", "Write"],
  ["game.dictee.desc", "Écoutez une phrase et écrivez-la sans faute.", "Listen to a sentence and write it without mistakes."],
  ["game.memoire.name", "Mémoire", "Memory"],
  ["game.memoire.skill", "Retrouver", "Recall"],
  ["game.memoire.desc", "Retrouvez les paires mot / traduction en un minimum de coups.", "Find the word / translation pairs in as few moves as possible."],
  ["game.grammaire.name", "Grammaire", "Grammar"],
  ["game.production.name", "Production orale", "Speaking practice"],
  ["mic.err.no_mic", "aucun microphone trouvé", "no microphone found"],
  ["mic.err.mic_timeout", "le microphone n'a pas répondu", "the microphone did not respond"],
  ["mic.err.recording_active", "un enregistrement est déjà en cours", "a recording is already in progress"],
  ["mic.err.no_recording", "aucun enregistrement en cours", "no recording in progress"],
  ["mic.err.recording_stop", "l'enregistrement ne s'est pas arrêté correctement", "the recording did not stop properly"],
  ["mic.err.no_speech", "aucune parole détectée : parlez un peu plus fort, ou plus longtemps", "no speech detected: speak a little louder, or for longer"],
  ["mic.err.model_load", "chargement du modèle de reconnaissance vocale impossible", "could not load the speech recognition model"],
  ["mic.err.recognition", "reconnaissance vocale impossible", "speech recognition failed"],
  ["mic.err.model_missing", "le module de reconnaissance vocale n'est pas installé", "the speech recognition module is not installed"],
  ["mic.err.other", "erreur inattendue", "unexpected error"],
  ["speak.words", "Mots", "Words"],
  ["speak.sentences", "Phrases", "Sentences"],
  ["speak.instruction", "Écoutez, puis répétez à voix haute", "Listen, then repeat out loud"],
  ["speak.record", "Parler", "Speak"],
  ["speak.stop", "Arrêter et vérifier", "Stop and check"],
  ["speak.recording", "🔴 Enregistrement… cliquez pour arrêter", "🔴 Recording… click to stop"],
  ["speak.checking", "Vérification…", "Checking…"],
  ["speak.hint", "Espace ou clic pour parler", "Press Space or click to speak"],
  ["speak.heardNothing", "(rien)", "(nothing)"],
  ["speak.micDenied", "Le microphone est inaccessible : vérifiez que Kalemba est autorisé à l'utiliser dans les réglages de confidentialité de votre système.", "The microphone is not accessible: check that Kalemba is allowed to use it in your system's privacy settings."],
  ["speak.problem", "Un problème est survenu : {detail}", "A problem occurred: {detail}"],
  ["speak.modelTitle", "Module de reconnaissance vocale à installer", "Speech recognition module to install"],
  ["speak.modelDesc", "Pour écouter votre prononciation, Kalemba a besoin de son module de reconnaissance vocale. Il se télécharge une seule fois ; ensuite, tout se passe sur votre ordinateur, sans connexion internet, et rien n'est envoyé nulle part.", "To listen to your pronunciation, Kalemba needs its speech recognition module. It is downloaded only once; after that, everything happens on your computer, with no internet connection, and nothing is sent anywhere."],
  ["speak.installedOnly", "Disponible uniquement dans l'application installée (pas en développement).", "Only available in the installed app (not in development)."],
];

const allFive: [key: string, fr: string, en: string, it: string, es: string, de: string][] = [
  ["lang.fr", "Français", "French", "Francese", "Francés", "Französisch"],
  ["lang.en", "Anglais", "English", "Inglese", "Inglés", "Englisch"],
  ["lang.it", "Italien", "Italian", "Italiano", "Italiano", "Italienisch"],
  ["lang.es", "Espagnol", "Spanish", "Spagnolo", "Español", "Spanisch"],
  ["lang.de", "Allemand", "German", "Tedesco", "Alemán", "Deutsch"],
  ["langMid.fr", "français", "French", "francese", "francés", "Französisch"],
  ["langMid.en", "anglais", "English", "inglese", "inglés", "Englisch"],
  ["langMid.it", "italien", "Italian", "italiano", "italiano", "Italienisch"],
  ["langMid.es", "espagnol", "Spanish", "spagnolo", "español", "Spanisch"],
  ["langMid.de", "allemand", "German", "tedesco", "alemán", "Deutsch"],
  ["cat.Les essentiels", "Les essentiels", "The essentials", "Gli essenziali", "Lo esencial", "Das Wichtigste"],
  ["cat.Les personnes", "Les personnes", "People", "Le persone", "Las personas", "Menschen"],
  ["cat.La vie quotidienne", "La vie quotidienne", "Daily life", "La vita quotidiana", "La vida cotidiana", "Alltag"],
  ["cat.Voyager et sortir", "Voyager et sortir", "Travel and going out", "Viaggiare e uscire", "Viajar y salir", "Reisen und Ausgehen"],
  ["cat.La nature", "La nature", "Nature", "La natura", "La naturaleza", "Natur"],
  ["cat.Communiquer", "Communiquer", "Communicating", "Comunicare", "Comunicar", "Kommunizieren"],
  ["cat.Niveau B2", "Niveau B2", "Level B2", "Livello B2", "Nivel B2", "Niveau B2"],
  ["cat.Niveau C1", "Niveau C1", "Level C1", "Livello C1", "Nivel C1", "Niveau C1"],
  ["cat.Mes listes", "Mes listes", "My lists", "Le mie liste", "Mis listas", "Meine Listen"],
  ["cat.Règles", "Règles", "Rules", "Regole", "Reglas", "Regeln"],
];

// Other quoted texts, language by language: [language, key, text].
const otherQuotes: [lang: string, key: string, text: string][] = [
  ['fr', 'common.words', '{n} {n|mot|mots}'],
  ['en', 'common.words', '{n} {n|word|words}'],
  ['it', 'common.words', '{n} {n|parola|parole}'],
  ['es', 'common.words', '{n} {n|palabra|palabras}'],
  ['de', 'common.words', '{n} {n|Wort|Wörter}'],
  ['fr', 'home.streak.unit', '{n|jour|jours}'],
  ['fr', 'list.importCut', ' · {n} non {n|ajouté|ajoutés} (la liste est pleine)'],
  ['en', 'list.importCut', ' · {n} not added (the list is full)'],
  ['en', 'shell.rightAnswers', 'correct answers ({pct}%)'],
  ['en', 'speak.heard', 'Kalemba heard: "{text}"'],
  ['en', 'res.size', '{size} MB'],
  ['it', 'res.size', '{size} MB'],
  ['es', 'res.size', '{size} MB'],
  ['de', 'res.size', '{size} MB'],
  ['en', 'cat.Règles', 'Rules'],
  ['fr', 'lists.play', '▶ Jouer'],
  ['fr', 'dict.translation', 'Voir la traduction'],
  ['fr', 'set.voice.fr', 'Siwis (français)'],
  ['fr', 'set.voice.en', 'Emma (anglais britannique)'],
  ['fr', 'set.voice.it', 'Sara (italien)'],
  ['fr', 'set.voice.es', 'Dora (espagnol)'],
  ['fr', 'set.voice.de', 'Victoria (allemand)'],
  ...frenchAndEnglish.flatMap(([key, f, e]): [string, string, string][] => [['fr', key, f], ['en', key, e]]),
  ...allFive.flatMap(([key, ...texts]) => texts.map((t, i): [string, string, string] => [languages[i], key, t])),
  ...frenchOnly.map(([key, f]): [string, string, string] => ['fr', key, f]),
  ...themeNames.map(([id, f]): [string, string, string] => ['fr', `theme.${id}.name`, f]),
  ...badges.flatMap(([id, name, desc]): [string, string, string][] => [['fr', `badge.${id}.name`, name], ['fr', `badge.${id}.desc`, desc]]),
];

// Texts the application shows once filled in: [language, key, parameters, shown text].
const filledIn: [lang: string, key: string, params: Record<string, string | number>, shown: string][] = [
  ['fr', 'common.words', { n: 0 }, '0 mot'],
  ['fr', 'common.words', { n: 1 }, '1 mot'],
  ['fr', 'common.words', { n: 2 }, '2 mots'],
  ['en', 'common.words', { n: 0 }, '0 words'],
  ['en', 'common.words', { n: 1 }, '1 word'],
  ['en', 'common.words', { n: 2 }, '2 words'],
  ['fr', 'list.importAdded.word', { n: 2 }, '2 mots ajoutés'],
  ['fr', 'prog.daysPlayed', { n: 0, goal: 5 }, '0 / 5 jours joués'],
  ['fr', 'res.download', { size: '12,5 Mo' }, 'Télécharger (12,5 Mo)'],
  ['fr', 'tr.translateTo', { lang: 'anglais' }, 'Traduisez en anglais'],
];

/** The accessible names of icon controls and regions, and the texts of what the program offers
 *  beyond the screens the 490 keys describe: groups of their own, beside the 490 keys. */
const isAccessibleName = (key: string) => key.startsWith('a11y.');
const isBeyond = (key: string) => isAccessibleName(key) || key.startsWith('plus.');

describe('the message catalogue', () => {
  it('has five flat dictionaries of texts with the same 490 keys, plus the groups beyond them', () => {
    for (const lang of languages) {
      const entries = Object.entries(catalogues[lang]).filter(([k]) => !isBeyond(k));
      expect(entries, lang).toHaveLength(490);
      const names = Object.entries(catalogues[lang]).filter(([k]) => isBeyond(k));
      expect(names.filter(([k]) => isAccessibleName(k)).length, lang).toBeGreaterThan(0);
      expect(names.filter(([, v]) => typeof v !== 'string' || v.trim() === '').map(([k]) => k), lang).toEqual([]);
      expect(entries.filter(([, v]) => typeof v !== 'string').map(([k]) => k), lang).toEqual([]);
      expect(Object.keys(catalogues[lang]).sort(), lang).toEqual(Object.keys(fr).sort());
    }
  });

  it('has exactly the theme and interface keys, group by group', () => {
    const expected = [
      ...themeNames.flatMap(([id]) => [`theme.${id}.name`, `theme.${id}.desc`]),
      ...Object.values(interfaceKeys).flat(),
    ];
    const partKeys = Object.keys(fr).filter((key) => !isBeyond(key));
    expect(partKeys.sort()).toEqual(expected.sort());
    const counted: Record<string, number> = {};
    for (const key of partKeys) {
      const group = key.slice(0, key.indexOf('.'));
      counted[group] = (counted[group] ?? 0) + 1;
    }
    expect(counted).toEqual(groupCounts);
  });

  it('uses the same placeholders for every key in every language', () => {
    const differing: string[] = [];
    for (const key of Object.keys(fr)) {
      const reference = [...placeholderNames(text('fr', key))].sort().join(',');
      for (const lang of languages) {
        const names = [...placeholderNames(text(lang, key) ?? '')].sort().join(',');
        if (names !== reference) differing.push(`${lang} ${key}: {${names}} instead of {${reference}}`);
      }
    }
    expect(differing).toEqual([]);
  });

  it('has no empty text', () => {
    // No key is meant to be empty in any language.
    const empty = languages.flatMap((lang) =>
      Object.entries(catalogues[lang])
        .filter(([, v]) => typeof v === 'string' && v.trim() === '')
        .map(([k]) => `${lang} ${k}`),
    );
    expect(empty).toEqual([]);
  });

  it('puts plural choices only in the plural keys, and in all of them in French', () => {
    // (The groups beyond the 490 keys may use plural choices of their own.)
    const screenKeys = Object.keys(fr).filter((key) => !isBeyond(key));
    expect(screenKeys.filter((key) => hasPluralChoice(text('fr', key))).sort()).toEqual([...pluralKeys].sort());
    for (const lang of languages) {
      const outside = screenKeys.filter((key) => !pluralKeys.includes(key) && hasPluralChoice(text(lang, key)));
      expect(outside, lang).toEqual([]);
    }
  });

  it('gives the texts beyond the screens a plural choice in every language or in none', () => {
    for (const key of Object.keys(fr).filter((k) => k.startsWith('plus.'))) {
      const plural = hasPluralChoice(text('fr', key));
      for (const lang of languages) expect(hasPluralChoice(text(lang, key)), `${lang} ${key}`).toBe(plural);
    }
  });

  it('holds every quoted text word for word', () => {
    const wrong = otherQuotes
      .filter(([lang, key, quoted]) => text(lang, key) !== quoted)
      .map(([lang, key, quoted]) => `${lang} ${key}: ${JSON.stringify(text(lang, key))} instead of ${JSON.stringify(quoted)}`);
    expect(wrong).toEqual([]);
    expect(text('en', 'list.duplicates.word').endsWith('consider deleting {n|it|them}.')).toBe(true);
  });

  it('sets off ! ? : ; and the inside of « » with a space in French only', () => {
    for (const lang of languages.filter((l) => l !== 'fr')) {
      const spaced = Object.keys(fr).filter((key) => /\s[!?:;](\s|$)|«\s|\s»/u.test(text(lang, key)));
      expect(spaced, lang).toEqual([]);
    }
  });

  it('credits the synthesiser the voice-pack builder runs, with its licence, in every language', () => {
    const builder = readFileSync(join(__dirname, '..', '..', 'tools', 'voices', 'pack.mjs'), 'utf8');
    expect(builder).toMatch(/run\('espeak-ng'/);
    for (const lang of languages) expect(text(lang, 'set.credits'), lang).toMatch(/eSpeak NG.*GNU GPL/);
  });

  it.each(filledIn)('%s %s with %j shows %j', (lang, key, params, shown) => {
    expect(formatMessage(text(lang, key), params, lang)).toBe(shown);
  });
});
