import { flushPromises } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { createSpeechRecorder, type RecorderHost } from './recorder';

interface Call {
  name: string;
  args?: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/** A host whose every command waits until the test answers it. */
function fakeHost(available = true) {
  const calls: Call[] = [];
  const host: RecorderHost = {
    available,
    invoke<T>(name: string, args?: Record<string, unknown>) {
      return new Promise<T>((resolve, reject) => calls.push({ name, args, resolve: resolve as (v: unknown) => void, reject }));
    },
  };
  const names = () => calls.map((c) => c.name);
  const last = (name: string) => [...calls].reverse().find((c) => c.name === name)!;
  return { host, calls, names, last };
}

/** A recorder that records, its host, and the pending stop. */
async function recording() {
  const fake = fakeHost();
  const recorder = createSpeechRecorder(fake.host);
  const started = recorder.start();
  fake.last('start_recording').resolve(null);
  expect(await started).toBe(true);
  return { ...fake, recorder };
}

describe('SpeechRecorder', () => {
  it('outside the host does nothing at all', async () => {
    const fake = fakeHost(false);
    const recorder = createSpeechRecorder(fake.host);
    expect(recorder.supported).toBe(false);
    expect(await recorder.start()).toBe(false);
    expect(await recorder.stop('fr')).toBeNull();
    recorder.cancel();
    expect(fake.calls).toEqual([]);
    expect([recorder.phase, recorder.error]).toEqual(['idle', null]);
  });

  it('records, then transcribes in the language given, through the three phases', async () => {
    const { recorder, last, names } = await recording();
    expect(recorder.phase).toBe('recording');
    expect(await recorder.start()).toBe(false); // already recording: nothing sent
    const stopped = recorder.stop('fr');
    expect(recorder.phase).toBe('transcribing');
    expect(await recorder.stop('fr')).toBeNull(); // a second stop while transcribing sends nothing
    expect(last('stop_recording_and_transcribe').args).toEqual({ lang: 'fr' });
    last('stop_recording_and_transcribe').resolve('Bonjour.');
    expect(await stopped).toBe('Bonjour.');
    expect([recorder.phase, recorder.error]).toEqual(['idle', null]);
    expect(names()).toEqual(['start_recording', 'stop_recording_and_transcribe']);
  });

  it('an empty transcript is a transcript, not a failure', async () => {
    const { recorder, last } = await recording();
    const stopped = recorder.stop('en');
    last('stop_recording_and_transcribe').resolve('');
    expect(await stopped).toBe('');
    expect(recorder.error).toBeNull();
  });

  it('a refused start keeps the phase idle with the text, and the next start clears it', async () => {
    const fake = fakeHost();
    const recorder = createSpeechRecorder(fake.host);
    const first = recorder.start();
    fake.last('start_recording').reject('mic_open: Connection refused');
    expect(await first).toBe(false);
    expect([recorder.phase, recorder.error]).toEqual(['idle', 'mic_open: Connection refused']);
    const second = recorder.start();
    expect(recorder.error).toBeNull();
    fake.last('start_recording').resolve(null);
    expect(await second).toBe(true);
  });

  it('a failed stop keeps the text, goes back to idle and returns none', async () => {
    const { recorder, last } = await recording();
    const stopped = recorder.stop('fr');
    last('stop_recording_and_transcribe').reject('no_speech');
    expect(await stopped).toBeNull();
    expect([recorder.phase, recorder.error]).toEqual(['idle', 'no_speech']);
  });

  it('keeps the text of a rejection that is not a string', async () => {
    const { recorder, last } = await recording();
    const stopped = recorder.stop('fr');
    last('stop_recording_and_transcribe').reject(new Error('bridge gone'));
    await stopped;
    expect(recorder.error).toBe('bridge gone');
  });

  it('cancel drops a recording on the host and ignores the host failing; idle cancels nothing', async () => {
    const { recorder, last, names } = await recording();
    recorder.cancel();
    expect(recorder.phase).toBe('idle');
    last('cancel_recording').reject('state_locked');
    await flushPromises(); // an unhandled rejection would fail the run
    recorder.cancel();
    expect(names()).toEqual(['start_recording', 'cancel_recording']);
    expect(recorder.error).toBeNull();
  });

  it('a transcript that arrives after a cancel is dropped, even once a new recording runs', async () => {
    const { recorder, last } = await recording();
    const stale = recorder.stop('fr');
    const staleCall = last('stop_recording_and_transcribe');
    recorder.cancel();
    expect(recorder.phase).toBe('idle');
    const restarted = recorder.start();
    last('start_recording').resolve(null);
    expect(await restarted).toBe(true);
    staleCall.reject('no_recording');
    expect(await stale).toBeNull();
    expect([recorder.phase, recorder.error]).toEqual(['recording', null]);
  });

  it('a cancel while the microphone opens drops that recording too', async () => {
    const fake = fakeHost();
    const recorder = createSpeechRecorder(fake.host);
    const started = recorder.start();
    expect(await recorder.start()).toBe(false); // one start at a time
    recorder.cancel();
    expect(fake.names()).toEqual(['start_recording', 'cancel_recording']);
    fake.last('start_recording').resolve(null);
    expect(await started).toBe(false);
    expect(recorder.phase).toBe('idle');
  });
});
