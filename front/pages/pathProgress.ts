// The learner's learning path, derived live from the available themes, the words of the
// current language pair, the progress state and the adopted placement result.
import { computed, type ComputedRef } from 'vue';
import { useCatalogue, useContent } from '@core/catalogueStore';
import { learningPath, pathStep, skippedLevels, themeScore, type PathStep } from '@core/placement';
import { useProgress } from '@core/progressStore';
import { useSettings } from '@core/settings';
import { storedPlacement, storedTheme } from '@core/storage';
import type { ThemeRecord } from '@core/themes';

export interface LearningPath {
  path: ComputedRef<ThemeRecord[]>;
  /** Each theme's score, by theme id. */
  scores: ComputedRef<Map<string, number>>;
  step: ComputedRef<PathStep<ThemeRecord>>;
}

export function useLearningPath(): LearningPath {
  const content = useContent();
  const catalogue = useCatalogue();
  const progress = useProgress();
  const settings = useSettings();
  const placement = storedPlacement();

  // A theme without a word to learn in this pair (sentences only) would count as acquired from
  // the first day, so the path leaves it out.
  const path = computed(() => learningPath(content.themes.filter((theme) => catalogue.wordsIn(theme.id).length > 0)));
  const scores = computed(() => {
    const skipped = skippedLevels(placement.value);
    const target = settings.target;
    const scores = new Map<string, number>();
    for (const theme of path.value) {
      const ids = catalogue.wordsIn(theme.id).map((e) => e.id);
      const work = {
        level: theme.level,
        words: ids.length,
        seen: progress.seenIn(target, ids),
        mastered: progress.masteredIn(target, ids),
      };
      scores.set(theme.id, themeScore(work, skipped));
    }
    return scores;
  });
  const step = computed(() => pathStep(path.value, (theme) => scores.value.get(theme.id) ?? 0));
  return { path, scores, step };
}

/** Makes a theme the chosen theme of the flash cards; a storage failure is ignored. */
export function chooseCardsTheme(id: string): void {
  try {
    storedTheme('cartes').value = id;
  } catch (error) {
    console.error('[kalemba] thème des cartes non enregistré', error);
  }
}
