import { describe, expect, it, vi } from 'vitest';
import { createSoundEffects } from './soundEffects';

/** Records what a sound schedules on a stand-in audio context. */
function fakeContext(state: AudioContextState = 'running') {
  const calls: string[] = [];
  const param = (name: string) => ({
    setValueAtTime: (v: number, t: number) => calls.push(`${name} set ${v} @${t.toFixed(3)}`),
    exponentialRampToValueAtTime: (v: number, t: number) => calls.push(`${name} ramp ${v} @${t.toFixed(3)}`),
  });
  const context = {
    state,
    currentTime: 2,
    destination: {},
    resume: vi.fn(() => Promise.resolve()),
    createOscillator: () => {
      const osc = {
        type: 'sine',
        frequency: param('freq'),
        connect: () => undefined,
        start: (t: number) => calls.push(`start ${osc.type} @${t.toFixed(3)}`),
        stop: (t: number) => calls.push(`stop @${t.toFixed(3)}`),
      };
      return osc;
    },
    createGain: () => ({ gain: param('gain'), connect: () => undefined }),
  };
  return { context: context as unknown as AudioContext, calls, resume: context.resume };
}

describe('SoundEffects', () => {
  it('schedules each note with its waveform and the exponential envelope', () => {
    const { context, calls } = fakeContext();
    createSoundEffects({ enabled: () => true, createContext: () => context }).play('wrong');
    expect(calls).toEqual([
      'freq set 220 @2.000',
      'gain set 0.0001 @2.000',
      'gain ramp 0.08 @2.015',
      'gain ramp 0.0001 @2.160',
      'start sawtooth @2.000',
      'stop @2.180',
      'freq set 170 @2.130',
      'gain set 0.0001 @2.130',
      'gain ramp 0.08 @2.145',
      'gain ramp 0.0001 @2.350',
      'start sawtooth @2.130',
      'stop @2.370',
    ]);
  });

  it('uses one context for every sound, resumed when suspended, with the default sine at 0.15', () => {
    const { context, calls, resume } = fakeContext('suspended');
    const create = vi.fn(() => context);
    const sounds = createSoundEffects({ enabled: () => true, createContext: create });
    sounds.play('flip');
    sounds.play('win');
    expect(create).toHaveBeenCalledTimes(1);
    expect(resume).toHaveBeenCalledTimes(2);
    expect(calls.filter((c) => c.startsWith('start'))).toEqual([
      'start triangle @2.000',
      'start sine @2.000',
      'start sine @2.130',
      'start sine @2.260',
      'start sine @2.390',
    ]);
    expect(calls).toContain('gain ramp 0.15 @2.405');
    expect(calls).toContain('stop @2.710');
  });

  it('stays silent with sound off or without an audio context, and never throws', () => {
    const create = vi.fn(() => null);
    let enabled = false;
    const sounds = createSoundEffects({ enabled: () => enabled, createContext: create });
    sounds.play('correct');
    expect(create).not.toHaveBeenCalled();
    enabled = true;
    expect(() => sounds.play('correct')).not.toThrow();
    expect(create).toHaveBeenCalledTimes(1);

    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const broken = createSoundEffects({
      enabled: () => true,
      createContext: () => {
        throw new Error('no audio device');
      },
    });
    expect(() => broken.play('win')).not.toThrow();
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});
