// The games' short sounds, synthesised on the fly from a table of notes (no audio files): one
// oscillator and one gain envelope per note, all on the application's single audio context.
import { useSettings } from '@core/settings';
import { sharedStore } from '@core/storage';

export type SoundName = 'correct' | 'wrong' | 'flip' | 'win';

export interface Note {
  /** Hertz. */
  frequency: number;
  /** Seconds from the moment of playing. */
  start: number;
  /** Seconds, from the start of the note to the end of its fall. */
  duration: number;
  wave?: OscillatorType;
  peak?: number;
}

export const DEFAULT_WAVE: OscillatorType = 'sine';
export const DEFAULT_PEAK = 0.15;
/** The envelope starts and ends at this gain (an exponential ramp cannot reach 0). */
export const FLOOR_GAIN = 0.0001;
/** Seconds from the start of a note to its peak. */
export const ATTACK = 0.015;
/** Seconds the oscillator runs on after the fall. */
export const TAIL = 0.02;

export const soundTable: Readonly<Record<SoundName, readonly Note[]>> = {
  correct: [
    { frequency: 660, start: 0, duration: 0.1 },
    { frequency: 880, start: 0.09, duration: 0.16 },
  ],
  wrong: [
    { frequency: 220, start: 0, duration: 0.16, wave: 'sawtooth', peak: 0.08 },
    { frequency: 170, start: 0.13, duration: 0.22, wave: 'sawtooth', peak: 0.08 },
  ],
  flip: [{ frequency: 520, start: 0, duration: 0.05, wave: 'triangle', peak: 0.08 }],
  win: [
    { frequency: 523, start: 0, duration: 0.14 },
    { frequency: 659, start: 0.13, duration: 0.14 },
    { frequency: 784, start: 0.26, duration: 0.14 },
    { frequency: 1047, start: 0.39, duration: 0.3 },
  ],
};

export interface SoundEffects {
  play(name: SoundName): void;
}

export interface SoundDeps {
  /** The learner's sound preference, read at every play. */
  enabled: () => boolean;
  /** Creates the audio context; none when the web view has no audio-context facility. */
  createContext: () => AudioContext | null;
}

/** Schedules one note on a context, starting `t0` seconds into the context's time. */
export function scheduleNote(context: AudioContext, note: Note, t0: number): void {
  const begin = t0 + note.start;
  const end = begin + note.duration;
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.type = note.wave ?? DEFAULT_WAVE;
  oscillator.frequency.setValueAtTime(note.frequency, begin);
  gain.gain.setValueAtTime(FLOOR_GAIN, begin);
  gain.gain.exponentialRampToValueAtTime(note.peak ?? DEFAULT_PEAK, begin + ATTACK);
  gain.gain.exponentialRampToValueAtTime(FLOOR_GAIN, end);
  oscillator.connect(gain);
  gain.connect(context.destination);
  oscillator.start(begin);
  oscillator.stop(end + TAIL);
}

export function createSoundEffects(deps: SoundDeps): SoundEffects {
  let context: AudioContext | null = null;
  let unavailable = false;
  return {
    play(name) {
      if (!deps.enabled() || unavailable) return;
      // A sound never stops or delays a game: any failure of the audio layer is only reported.
      try {
        if (!context) {
          context = deps.createContext();
          if (!context) {
            unavailable = true;
            return;
          }
        }
        if (context.state === 'suspended') {
          context.resume().catch(() => undefined);
        }
        const t0 = context.currentTime;
        for (const note of soundTable[name]) scheduleNote(context, note, t0);
      } catch (error) {
        console.error('[kalemba] son impossible', error);
      }
    },
  };
}

/** The web view's audio context, or none without the facility. */
export function browserAudioContext(): AudioContext | null {
  if (typeof window === 'undefined') return null;
  const Context =
    window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  return Context ? new Context() : null;
}

/** The sound effects of the application: one audio context, silent while sound is off. */
export function useSoundEffects(): SoundEffects {
  return sharedStore('soundEffects', () => {
    const settings = useSettings();
    return createSoundEffects({ enabled: () => settings.sound, createContext: browserAudioContext });
  });
}
