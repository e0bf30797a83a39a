// The learner's preferences: language pair, interface language, sound, read-aloud, voice speed
// and daily goal, stored one key each and kept within the offered languages.
import { computed, reactive, type Ref } from 'vue';
import { availability as releaseAvailability, type Availability } from './release';
import {
  defaultNativeLanguage,
  firstOfferedOther,
  isOffered,
  systemLanguage,
  type LanguageCode,
} from './languages';
import { sharedStore, storageKeys, storedRef } from './storage';

export type UiLang = 'auto' | LanguageCode;

export interface LanguageChoice {
  native: string;
  uiLang: string;
  target: string;
}

/**
 * Brings a stored language choice back within the offered languages, in this order: an
 * unoffered native language becomes French, an unoffered interface language "auto", an
 * unoffered target English, and a target equal to the native language the first offered
 * language other than it.
 */
export function repairLanguages(choice: LanguageChoice, avail: Availability = releaseAvailability): LanguageChoice {
  const native = isOffered(choice.native, avail) ? choice.native : 'fr';
  const uiLang = choice.uiLang === 'auto' || isOffered(choice.uiLang, avail) ? choice.uiLang : 'auto';
  let target = isOffered(choice.target, avail) ? choice.target : 'en';
  if (target === native) target = firstOfferedOther(native, avail) ?? target;
  return { native, uiLang, target };
}

export interface Settings {
  native: LanguageCode;
  uiLang: UiLang;
  target: LanguageCode;
  sound: boolean;
  speechRate: number;
  dailyGoal: number;
  autoSpeak: boolean;
  /** Exchanges the native and target languages. */
  swap(): void;
}

export interface SettingsOptions {
  availability?: Availability;
  /** The web view's language, for the default native language. */
  systemLanguage?: string;
}

/** Reads (writing the defaults of missing keys) and repairs the settings. */
export function createSettings(options: SettingsOptions = {}): Settings {
  const avail = options.availability ?? releaseAvailability;
  const system = options.systemLanguage ?? systemLanguage();
  const native = storedRef<string>(storageKeys.native, () => defaultNativeLanguage(system, avail));
  const target = storedRef<string>(storageKeys.target, () => 'en');
  const uiLang = storedRef<string>(storageKeys.uiLang, () => 'auto');
  const sound = storedRef(storageKeys.sound, () => true);
  const autoSpeak = storedRef(storageKeys.autoSpeak, () => true);
  const speechRate = storedRef(storageKeys.speechRate, () => 0.9);
  const dailyGoal = storedRef(storageKeys.dailyGoal, () => 50);

  const repaired = repairLanguages({ native: native.value, uiLang: uiLang.value, target: target.value }, avail);
  native.value = repaired.native;
  uiLang.value = repaired.uiLang;
  target.value = repaired.target;

  // Choosing on one side the language of the other side moves the other side along, so the
  // two never meet; with two offered languages that amounts to a swap.
  const nativeChoice = computed<LanguageCode>({
    get: () => native.value as LanguageCode,
    set(code) {
      if (code === target.value) target.value = firstOfferedOther(code, avail) ?? target.value;
      native.value = code;
    },
  });
  const targetChoice = computed<LanguageCode>({
    get: () => target.value as LanguageCode,
    set(code) {
      if (code === native.value) native.value = firstOfferedOther(code, avail) ?? native.value;
      target.value = code;
    },
  });

  const settings = reactive({
    native: nativeChoice,
    target: targetChoice,
    uiLang: uiLang as Ref<UiLang>,
    sound,
    autoSpeak,
    speechRate,
    dailyGoal,
    swap() {
      const previous = native.value;
      native.value = target.value;
      target.value = previous;
    },
  });
  return settings;
}

/** The settings of the application, created (and repaired) on first use. */
export function useSettings(): Settings {
  return sharedStore('settings', () => createSettings());
}
