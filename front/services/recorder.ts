// The microphone as the front end sees it: one shared recorder that asks the host to record,
// then to stop and transcribe in a language, or to drop the recording. Its phase outlives the
// page that started it, so every page that records cancels when it is left.
import { reactive } from 'vue';
import { invoke, isHost } from '@core/host';
import { sharedStore } from '@core/storage';

export type RecorderPhase = 'idle' | 'recording' | 'transcribing';

export interface SpeechRecorder {
  /** Whether the page runs inside the host window; fixed. */
  readonly supported: boolean;
  readonly phase: RecorderPhase;
  /** The text of the last failed command, none at first. */
  readonly error: string | null;
  /** Starts recording; false when nothing started (not in the host, busy, or refused). */
  start(): Promise<boolean>;
  /** Stops and transcribes in `lang`; the transcript, or none after a failure or a cancel. */
  stop(lang: string): Promise<string | null>;
  /** Drops the recording under way, if any; the host's failures are ignored. */
  cancel(): void;
  clearError(): void;
}

/** What the recorder needs from the host; tests pass a double. */
export interface RecorderHost {
  readonly available: boolean;
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
}

export const browserRecorderHost: RecorderHost = {
  get available() {
    return isHost();
  },
  invoke: (name, args) => invoke(name, args),
};

const errorText = (error: unknown) => (typeof error === 'string' ? error : error instanceof Error ? error.message : String(error));

export function createSpeechRecorder(host: RecorderHost = browserRecorderHost): SpeechRecorder {
  const supported = host.available;
  const state = reactive({ phase: 'idle' as RecorderPhase, error: null as string | null });
  // Bumped by every cancel: a start or stop that answers after a cancel belongs to a recording
  // the learner has already left, and must not bring its phase or its transcript back.
  let epoch = 0;
  // A start waits up to seconds for the microphone while the phase is still idle; a second
  // start meanwhile would only be refused as "recording_active".
  let starting = false;

  function dropOnHost() {
    host.invoke('cancel_recording').catch(() => undefined);
  }

  async function start(): Promise<boolean> {
    if (!supported || state.phase !== 'idle' || starting) return false;
    state.error = null;
    const mine = epoch;
    starting = true;
    try {
      await host.invoke('start_recording');
    } catch (error) {
      if (mine === epoch) state.error = errorText(error);
      return false;
    } finally {
      starting = false;
    }
    if (mine !== epoch) return false; // cancelled while the microphone opened; the cancel followed it to the host
    state.phase = 'recording';
    return true;
  }

  async function stop(lang: string): Promise<string | null> {
    if (state.phase !== 'recording') return null;
    state.phase = 'transcribing';
    const mine = epoch;
    try {
      const transcript = await host.invoke<string>('stop_recording_and_transcribe', { lang });
      if (mine !== epoch) return null;
      state.phase = 'idle';
      return typeof transcript === 'string' ? transcript : '';
    } catch (error) {
      if (mine !== epoch) return null;
      state.error = errorText(error);
      state.phase = 'idle';
      return null;
    }
  }

  function cancel() {
    if (state.phase === 'idle' && !starting) return;
    epoch++;
    state.phase = 'idle';
    // Commands are answered in call order, so this also drops a recording whose start is
    // still waiting for the microphone.
    if (supported) dropOnHost();
  }

  return {
    supported,
    get phase() {
      return state.phase;
    },
    get error() {
      return state.error;
    },
    start,
    stop,
    cancel,
    clearError() {
      state.error = null;
    },
  };
}

/** The recorder of the application, created on first use and never destroyed. */
export function useSpeechRecorder(): SpeechRecorder {
  return sharedStore('recorder', () => createSpeechRecorder());
}
