// Reads words and sentences aloud: a recorded clip of the voice pack when there is one,
// otherwise the web view's speech synthesiser with the best system voice for the language.
// A generation counter makes a later `speak` or a `stop` silence every earlier one. The voice
// packs of the learner's two languages are installed and kept up to date without a click.
import { reactive, watch } from 'vue';
import { stripNotes } from '@core/compare';
import { languageOf } from '@core/languages';
import { isHost, service } from '@core/host';
import { useSettings } from '@core/settings';
import { sharedStore } from '@core/storage';
import { useResources, voicePackKeys, type ResourceManager } from './resources';

export const REFERENCE_RATE = 0.9;
export const SLOW_CLIP_RATE = 0.7;
export const CLIP_RATE_MIN = 0.6;
export const CLIP_RATE_MAX = 1.4;
export const SLOW_SYNTHESIS_CAP = 0.6;
export const CLIP_TYPE = 'audio/mpeg';

export interface SpeakOptions {
  slow?: boolean;
}

export interface SpeechOutput {
  readonly supported: boolean;
  readonly voices: SpeechSynthesisVoice[];
  readonly speaking: boolean;
  readonly packMissing: Record<string, boolean>;
  /** True when the computer has nothing to play sound on: every word would go unheard. */
  readonly noSound: boolean;
  speak(text: string, lang: string, options?: SpeakOptions): Promise<void>;
  stop(): void;
  voiceFor(lang: string): SpeechSynthesisVoice | undefined;
  hasVoice(lang: string): boolean;
}

/** A loaded voice pack: clip key → [offset, length] in `data`. */
export interface VoicePack {
  index: Record<string, unknown>;
  data: Uint8Array;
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

/**
 * The clip key of a text: the first 6 bytes of the SHA-1 of "<lang>|<text>" (the text exactly
 * as given), as 12 lower-case hexadecimal digits.
 */
export async function clipKey(lang: string, text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-1', new TextEncoder().encode(`${lang}|${text}`));
  return Array.from(new Uint8Array(digest, 0, 6), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Parses the two resources of a pack; nothing when the index is not a JSON object. */
export function decodePack(index: ArrayBuffer, data: ArrayBuffer): VoicePack | null {
  try {
    const parsed: unknown = JSON.parse(new TextDecoder('utf-8').decode(index));
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
    return { index: parsed as Record<string, unknown>, data: new Uint8Array(data) };
  } catch {
    return null;
  }
}

/** The clip stored under `key`, or nothing when the pack has none (or a range outside its data). */
export function clipOf(pack: VoicePack, key: string): Blob | null {
  if (!Object.hasOwn(pack.index, key)) return null;
  const range = pack.index[key];
  if (!Array.isArray(range) || range.length !== 2) return null;
  const [offset, length] = range as unknown[];
  if (!Number.isSafeInteger(offset) || !Number.isSafeInteger(length)) return null;
  const start = offset as number;
  const end = start + (length as number);
  if (start < 0 || end <= start || end > pack.data.length) return null;
  return new Blob([pack.data.slice(start, end)], { type: CLIP_TYPE });
}

/** What the speech output needs from the resource store. */
export type PackSource = Pick<ResourceManager, 'available' | 'revision' | 'read' | 'ensure'>;

/** The media element a clip plays in (a real `Audio` in the page, a double in tests). */
export type ClipElement = Pick<
  HTMLAudioElement,
  'src' | 'playbackRate' | 'defaultPlaybackRate' | 'preservesPitch' | 'play' | 'pause' | 'load' | 'removeAttribute' | 'addEventListener' | 'removeEventListener'
>;

export interface SpeechOutputDeps {
  speechRate: () => number;
  /** The installed resources; without them there are no clips. */
  resources?: PackSource;
  /** The native and the target language, followed to install their packs. */
  languages?: () => readonly [string, string];
  synth?: SpeechSynthesis | undefined;
  createAudio?: () => ClipElement;
  objectUrls?: { create(blob: Blob): string; revoke(url: string): void };
  /** Asked once: "none" when there is no sound output at all (the host knows; a page does not). */
  soundOutput?: () => Promise<unknown>;
}

export function createSpeechOutput(deps: SpeechOutputDeps): SpeechOutput {
  const synth = 'synth' in deps ? deps.synth : typeof window !== 'undefined' ? window.speechSynthesis : undefined;
  const resources = deps.resources;
  const createAudio = deps.createAudio ?? (() => new Audio());
  const urls = deps.objectUrls ?? { create: (b: Blob) => URL.createObjectURL(b), revoke: (u: string) => URL.revokeObjectURL(u) };
  const state = reactive({
    supported: typeof window !== 'undefined',
    voices: [] as SpeechSynthesisVoice[],
    speaking: false,
    packMissing: {} as Record<string, boolean>,
    noSound: false,
  });
  deps.soundOutput?.().then(
    (answer) => (state.noSound = answer === 'none'),
    () => {},
  );
  let generation = 0;
  let current: { stop: () => void } | null = null;
  const packs = new Map<string, Promise<VoicePack | null>>();

  const refreshVoices = () => {
    state.voices = synth ? synth.getVoices() : [];
  };
  refreshVoices();
  synth?.addEventListener?.('voiceschanged', refreshVoices);

  const voiceFor = (lang: string) => pickVoice(state.voices, lang);

  // ---- Voice packs ------------------------------------------------------------------------

  async function loadPack(lang: string): Promise<VoicePack | null> {
    if (!resources?.available) return null;
    const [indexKey, dataKey] = voicePackKeys(lang);
    const [index, data] = await Promise.all([resources.read(indexKey), resources.read(dataKey)]);
    return index && data ? decodePack(index, data) : null;
  }

  /** The pack of a language, loaded once; a pack found missing is asked for again next time. */
  function packOf(lang: string): Promise<VoicePack | null> {
    const cached = packs.get(lang);
    if (cached) return cached;
    const load: Promise<VoicePack | null> = loadPack(lang)
      .catch(() => null)
      .then((pack) => {
        // A load overtaken by an emptied cache says nothing about the pack now installed.
        if (packs.get(lang) === load) {
          state.packMissing[lang] = pack === null;
          if (pack === null) packs.delete(lang);
        }
        return pack;
      });
    packs.set(lang, load);
    return load;
  }

  async function findClip(text: string, lang: string): Promise<Blob | null> {
    const pack = await packOf(lang);
    return pack ? clipOf(pack, await clipKey(lang, text)) : null;
  }

  if (resources && deps.languages) {
    const languages = deps.languages;
    const requestPacks = () => {
      for (const lang of new Set(languages())) void packOf(lang);
    };
    watch(
      () => languages().join('|'),
      () => {
        requestPacks();
        const [native, target] = languages();
        resources
          .ensure([...voicePackKeys(native), ...voicePackKeys(target)])
          .catch((error) => console.error('[kalemba] installation des voix impossible', error));
      },
      { immediate: true },
    );
    watch(
      () => resources.revision,
      () => {
        packs.clear();
        requestPacks();
      },
    );
  }

  // ---- Playback ---------------------------------------------------------------------------

  /** Plays a clip; true when it ended, was stopped or had started, false when it failed first. */
  function playClip(clip: Blob, rate: number): Promise<boolean> {
    return new Promise((resolve) => {
      const url = urls.create(clip);
      const audio = createAudio();
      audio.preservesPitch = true;
      audio.defaultPlaybackRate = rate;
      audio.playbackRate = rate;
      let started = false;
      let finished = false;
      const onPlaying = () => {
        started = true;
      };
      const onEnded = () => finish(true);
      const onError = () => finish(false);
      const player = { stop: () => finish(true) };
      function finish(ok: boolean) {
        if (finished) return;
        finished = true;
        audio.removeEventListener('playing', onPlaying);
        audio.removeEventListener('ended', onEnded);
        audio.removeEventListener('error', onError);
        audio.pause();
        audio.removeAttribute('src');
        audio.load();
        urls.revoke(url);
        if (current === player) current = null;
        resolve(ok || started);
      }
      audio.addEventListener('playing', onPlaying);
      audio.addEventListener('ended', onEnded);
      audio.addEventListener('error', onError);
      current = player;
      audio.src = url;
      // Loading the source resets the rate to the default one, set above as well.
      audio.playbackRate = rate;
      audio.play().then(
        () => {
          started = true;
        },
        () => finish(false),
      );
    });
  }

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
    const playing = current;
    current = null;
    playing?.stop();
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
      clip = await findClip(text, lang);
    } catch {
      clip = null;
    }
    if (mine !== generation) return;
    if (clip) {
      const played = await playClip(clip, clipRate(deps.speechRate(), slow));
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
    get noSound() {
      return state.noSound;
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
    return createSpeechOutput({
      speechRate: () => settings.speechRate,
      resources: useResources(),
      languages: () => [settings.native, settings.target] as const,
      soundOutput: () => (isHost() ? service('sound.output_state') : Promise.resolve('unknown')),
    });
  });
}
