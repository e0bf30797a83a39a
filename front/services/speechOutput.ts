// Reads words and sentences aloud: a recorded clip of the voice pack when there is one,
// otherwise the web view's speech synthesiser with the best system voice for the language.
// A generation counter makes a later `speak` or a `stop` silence every earlier one.
import { reactive } from 'vue';
import { stripNotes } from '@core/compare';
import { languageOf } from '@core/languages';
import { useSettings } from '@core/settings';
import { sharedStore } from '@core/storage';

export const REFERENCE_RATE = 0.9;
export const SLOW_CLIP_RATE = 0.7;
export const CLIP_RATE_MIN = 0.6;
export const CLIP_RATE_MAX = 1.4;
export const SLOW_SYNTHESIS_CAP = 0.6;

export interface SpeakOptions {
  slow?: boolean;
}

/** Finds the clip of a text, if any (the voice packs plug in here). */
export type ClipSource = (text: string, lang: string) => Promise<Blob | null>;

export interface SpeechOutput {
  readonly supported: boolean;
  readonly voices: SpeechSynthesisVoice[];
  readonly speaking: boolean;
  readonly packMissing: Record<string, boolean>;
  speak(text: string, lang: string, options?: SpeakOptions): Promise<void>;
  stop(): void;
  voiceFor(lang: string): SpeechSynthesisVoice | undefined;
  hasVoice(lang: string): boolean;
}

/** Clip playback rate: 0.7 when slow, else the preference relative to 0.9, within 0.6–1.4. */
export function clipRate(speechRate: number, slow: boolean): number {
  if (slow) return SLOW_CLIP_RATE;
  return Math.min(CLIP_RATE_MAX, Math.max(CLIP_RATE_MIN, speechRate / REFERENCE_RATE));
}

/** Synthesiser rate: the preference, capped at 0.6 when slow. */
export function synthesisRate(speechRate: number, slow: boolean): number {
  return slow ? Math.min(speechRate, SLOW_SYNTHESIS_CAP) : speechRate;
}

/**
 * The system voice for a language: an exact local match of its speech tag, else a local voice
 * of the language, else any voice of the language.
 */
export function pickVoice(voices: readonly SpeechSynthesisVoice[], lang: string): SpeechSynthesisVoice | undefined {
  const tag = (languageOf(lang)?.speech ?? lang).toLowerCase();
  const normal = (v: SpeechSynthesisVoice) => v.lang.toLowerCase().replace('_', '-');
  const candidates = voices.filter((v) => normal(v).startsWith(lang));
  return (
    candidates.find((v) => normal(v) === tag && v.localService) ??
    candidates.find((v) => v.localService) ??
    candidates[0]
  );
}

export interface SpeechOutputDeps {
  speechRate: () => number;
  clips?: ClipSource;
  synth?: SpeechSynthesis | undefined;
  /** Plays a clip; completes true when it ended, was stopped or had started, false if it failed first. */
  playClip?: (clip: Blob, rate: number, register: (stop: () => void) => void) => Promise<boolean>;
}

export function createSpeechOutput(deps: SpeechOutputDeps): SpeechOutput {
  const synth = 'synth' in deps ? deps.synth : typeof window !== 'undefined' ? window.speechSynthesis : undefined;
  const state = reactive({
    supported: typeof window !== 'undefined',
    voices: [] as SpeechSynthesisVoice[],
    speaking: false,
    packMissing: {} as Record<string, boolean>,
  });
  let generation = 0;
  let stopClip: (() => void) | null = null;

  const refreshVoices = () => {
    state.voices = synth ? synth.getVoices() : [];
  };
  refreshVoices();
  synth?.addEventListener?.('voiceschanged', refreshVoices);

  const voiceFor = (lang: string) => pickVoice(state.voices, lang);

  function say(text: string, lang: string, slow: boolean): Promise<void> {
    if (!synth) {
      state.speaking = false;
      return Promise.resolve();
    }
    return new Promise((done) => {
      const utterance = new SpeechSynthesisUtterance(text);
      utterance.lang = languageOf(lang)?.speech ?? lang;
      const voice = voiceFor(lang);
      if (voice) utterance.voice = voice;
      utterance.rate = synthesisRate(deps.speechRate(), slow);
      const mine = generation;
      const end = () => {
        if (mine === generation) state.speaking = false;
        done();
      };
      utterance.onend = end;
      utterance.onerror = end;
      state.speaking = true;
      synth.speak(utterance);
    });
  }

  function stop() {
    generation++;
    const current = stopClip;
    stopClip = null;
    current?.();
    synth?.cancel();
    state.speaking = false;
  }

  async function speak(text: string, lang: string, options: SpeakOptions = {}) {
    if (!state.supported) return;
    stop();
    const mine = generation;
    state.speaking = true;
    const slow = options.slow ?? false;
    let clip: Blob | null = null;
    try {
      clip = deps.clips ? await deps.clips(text, lang) : null;
    } catch {
      clip = null;
    }
    if (mine !== generation) return;
    if (clip && deps.playClip) {
      const played = await deps.playClip(clip, clipRate(deps.speechRate(), slow), (s) => {
        stopClip = s;
      });
      if (played) {
        if (mine === generation) state.speaking = false;
        return;
      }
    }
    if (mine !== generation) return;
    await say(stripNotes(text), lang, slow);
  }

  return {
    get supported() {
      return state.supported;
    },
    get voices() {
      return state.voices;
    },
    get speaking() {
      return state.speaking;
    },
    get packMissing() {
      return state.packMissing;
    },
    speak,
    stop,
    voiceFor,
    hasVoice: (lang) => !state.packMissing[lang] || voiceFor(lang) !== undefined,
  };
}

/** The speech output of the application, created on first use. */
export function useSpeechOutput(): SpeechOutput {
  return sharedStore('speechOutput', () => {
    const settings = useSettings();
    return createSpeechOutput({ speechRate: () => settings.speechRate });
  });
}
