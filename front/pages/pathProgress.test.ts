import { afterEach, describe, expect, it, vi } from 'vitest';
import { useCatalogue, useContent } from '@core/catalogueStore';
import { forgetSharedStores } from '@core/storage';
import { useLearningPath } from './pathProgress';

// A version whose levels include a theme of sentences only ("conversation").
vi.mock('@core/release', async (original) => {
  const actual = await original<typeof import('@core/release')>();
  return { ...actual, appVersion: '1.11.0', availability: new actual.Availability('1.11.0') };
});

afterEach(() => {
  localStorage.clear();
  forgetSharedStores();
});

describe('the learning path', () => {
  it('leaves out the themes without a word to learn, so a fresh start has acquired nothing', () => {
    for (const [key, value] of Object.entries({ native: 'fr', target: 'en', uilang: 'auto' })) {
      localStorage.setItem(`kalemba.${key}`, value);
    }
    const catalogue = useCatalogue();
    const withoutWords = useContent().themes.filter((t) => t.level !== null && catalogue.wordsIn(t.id).length === 0);
    expect(withoutWords.map((t) => t.id)).toContain('conversation');

    const { path, step } = useLearningPath();
    expect(path.value.map((t) => t.id)).not.toContain('conversation');
    expect(path.value.every((t) => catalogue.wordsIn(t.id).length > 0)).toBe(true);
    expect(step.value.done).toBe(0);
    expect(step.value.next?.id).toBe('bases');
  });
});
