import { nextTick, reactive } from 'vue';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clipKey, clipRate, createSpeechOutput, synthesisRate, type ClipElement, type PackSource } from './speechOutput';

// ---- Doubles -------------------------------------------------------------------------------

class FakeUtterance {
  lang = '';
  rate = 1;
  voice: unknown = null;
  onend: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(public text: string) {}
}

function fakeSynth() {
  const spoken: FakeUtterance[] = [];
  const synth = {
    speak: (u: FakeUtterance) => spoken.push(u),
    cancel: vi.fn(),
    getVoices: () => [],
    addEventListener: () => {},
  };
  return { synth: synth as unknown as SpeechSynthesis, spoken };
}

/** A media element whose playback the test drives: `start()`, `end()`, `refuse()`. */
class FakeAudio extends EventTarget {
  src = '';
  playbackRate = 1;
  defaultPlaybackRate = 1;
  preservesPitch = false;
  paused = true;
  loads = 0;
  private refuseStart: ((e: Error) => void) | null = null;
  private acceptStart: (() => void) | null = null;
  play() {
    return new Promise<void>((resolve, reject) => {
      this.acceptStart = resolve;
      this.refuseStart = reject;
    });
  }
  start() {
    this.paused = false;
    this.acceptStart?.();
    this.dispatchEvent(new Event('playing'));
  }
  end() {
    this.dispatchEvent(new Event('ended'));
  }
  refuse() {
    this.refuseStart?.(new Error('NotAllowedError'));
  }
  pause() {
    this.paused = true;
  }
  load() {
    this.loads++;
  }
  removeAttribute(name: string) {
    if (name === 'src') this.src = '';
  }
}

const encode = (s: string) => new TextEncoder().encode(s);

/** A voice pack of the given texts, each clip being the text's own bytes. */
async function buildPack(lang: string, texts: string[]) {
  const index: Record<string, [number, number]> = {};
  const parts: Uint8Array[] = [];
  let offset = 0;
  for (const text of texts) {
    const bytes = encode(`clip:${text}`);
    index[await clipKey(lang, text)] = [offset, bytes.length];
    parts.push(bytes);
    offset += bytes.length;
  }
  const data = new Uint8Array(offset);
  parts.reduce((at, p) => (data.set(p, at), at + p.length), 0);
  return { [`voices/${lang}.json`]: encode(JSON.stringify(index)).buffer as ArrayBuffer, [`voices/${lang}.bin`]: data.buffer as ArrayBuffer };
}

function fakeResources(files: Record<string, ArrayBuffer> = {}) {
  const ensured: string[][] = [];
  const gates: Array<() => void> = [];
  let held = false;
  const store = reactive({
    available: true,
    revision: 0,
    async read(key: string) {
      if (held) await new Promise<void>((r) => gates.push(r));
      return files[key] ?? null;
    },
    async ensure(keys: readonly string[]) {
      ensured.push([...keys]);
      return true;
    },
  });
  return {
    store: store as PackSource,
    files,
    ensured,
    bump: () => store.revision++,
    hold: () => (held = true),
    release: () => {
      held = false;
      gates.splice(0).forEach((g) => g());
    },
  };
}

function setup(files: Record<string, ArrayBuffer> = {}, rate = 0.9) {
  const resources = fakeResources(files);
  const { synth, spoken } = fakeSynth();
  const audios: FakeAudio[] = [];
  const revoked: string[] = [];
  const langs = reactive({ native: 'fr', target: 'en' });
  const settings = reactive({ rate });
  let n = 0;
  const speech = createSpeechOutput({
    speechRate: () => settings.rate,
    resources: resources.store,
    languages: () => [langs.native, langs.target] as const,
    synth,
    createAudio: () => {
      const a = new FakeAudio();
      audios.push(a);
      return a as unknown as ClipElement;
    },
    objectUrls: { create: () => `blob:clip-${++n}`, revoke: (u) => revoked.push(u) },
  });
  return { speech, resources, spoken, audios, revoked, langs, settings };
}

/** Lets pack reads, hashing and promise chains run. */
const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

beforeEach(() => {
  vi.stubGlobal('SpeechSynthesisUtterance', FakeUtterance);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

// ---- Rules ---------------------------------------------------------------------------------

describe('clip keys and rates', () => {
  it('keys a clip by the first 6 bytes of the SHA-1 of "<lang>|<text>", the text unchanged', async () => {
    expect(await clipKey('fr', 'bonjour')).toBe('56b66f3635ee');
    expect(await clipKey('fr', 'le chat (m)')).not.toBe(await clipKey('fr', 'le chat'));
    expect(await clipKey('en', 'bonjour')).not.toBe('56b66f3635ee');
  });

  it.each([
    [0.9, false, 1, 0.9],
    [1.2, false, 1.2 / 0.9, 1.2],
    [0.5, false, 0.6, 0.5],
    [1.2, true, 0.7, 0.6],
    [0.5, true, 0.7, 0.5],
  ])('preference %f, slow %s: clip %f, synthesis %f', (pref, slow, clip, synth) => {
    expect(clipRate(pref, slow)).toBeCloseTo(clip, 10);
    expect(synthesisRate(pref, slow)).toBe(synth);
  });
});

describe('speaking', () => {
  it('plays the clip of a known text at the preference rate, pitch kept, and releases it at the end', async () => {
    const t = setup(await buildPack('en', ['the cat']), 1.2);
    const done = t.speech.speak('the cat', 'en');
    await flush();
    expect(t.audios).toHaveLength(1);
    const audio = t.audios[0];
    expect(audio.src).toBe('blob:clip-1');
    expect(audio.playbackRate).toBeCloseTo(1.2 / 0.9, 10);
    expect(audio.preservesPitch).toBe(true);
    expect(t.speech.speaking).toBe(true);
    audio.start();
    audio.end();
    await done;
    expect(t.speech.speaking).toBe(false);
    expect(t.revoked).toEqual(['blob:clip-1']);
    expect(audio.src).toBe('');
    expect(t.spoken).toHaveLength(0);
  });

  it('synthesises texts without a clip (notes removed) or whose clip fails before playing, not after', async () => {
    const t = setup(await buildPack('fr', ['le chat']));
    void t.speech.speak('le chat (m)', 'fr', { slow: true });
    await flush();
    expect(t.audios).toHaveLength(0); // "le chat (m)" has no clip of its own
    expect(t.spoken.map((u) => [u.text, u.lang, u.rate])).toEqual([['le chat', 'fr-FR', 0.6]]);

    void t.speech.speak('le chat', 'fr');
    await flush();
    t.audios[0].refuse();
    await flush();
    expect(t.spoken.map((u) => u.text)).toEqual(['le chat', 'le chat']);
    expect(t.revoked).toEqual(['blob:clip-1']);
    t.spoken[1].onend!();
    expect(t.speech.speaking).toBe(false);

    // a clip that fails once it has started playing has been heard: no second reading
    void t.speech.speak('le chat', 'fr');
    await flush();
    t.audios[1].start();
    t.audios[1].dispatchEvent(new Event('error'));
    await flush();
    expect(t.spoken).toHaveLength(2);
    expect(t.speech.speaking).toBe(false);
  });

  it('speaking twice quickly: only the second text is heard, even while the first waits for its pack', async () => {
    const t = setup({ ...(await buildPack('en', ['one', 'two'])) });
    await flush();
    t.resources.hold(); // reads wait: the cache was emptied below, so both speaks wait for the pack
    t.resources.bump();
    await nextTick();
    const first = t.speech.speak('one', 'en');
    const second = t.speech.speak('two', 'en');
    t.resources.release();
    await flush();
    await first;
    expect(t.audios).toHaveLength(1);
    expect(t.spoken).toHaveLength(0);
    t.audios[0].start();
    t.audios[0].end();
    await second;
    expect(t.speech.speaking).toBe(false);
  });

  it('a second speak during a clip stops it; stop during a clip silences it at once', async () => {
    const t = setup(await buildPack('en', ['one', 'two']));
    void t.speech.speak('one', 'en');
    await flush();
    t.audios[0].start();
    const second = t.speech.speak('two', 'en');
    expect(t.audios[0].paused).toBe(true);
    await flush();
    t.audios[1].start();
    t.speech.stop();
    expect(t.speech.speaking).toBe(false);
    expect(t.audios[1].paused).toBe(true);
    await second;
    await flush();
    expect(t.revoked).toEqual(['blob:clip-1', 'blob:clip-2']);
    expect(t.spoken).toHaveLength(0); // a stopped clip does not fall back to the synthesiser
    expect(t.speech.speaking).toBe(false);
  });
});

describe('sound output', () => {
  it('says when the computer has nothing to play sound on, once the host has answered', async () => {
    const cases: [string, () => Promise<unknown>, boolean][] = [
      ['none', () => Promise.resolve('none'), true],
      ['present', () => Promise.resolve('present'), false],
      ['unknown', () => Promise.resolve('unknown'), false],
      ['no answer', () => Promise.reject(new Error('unknown service')), false],
    ];
    for (const [what, soundOutput, expected] of cases) {
      const speech = createSpeechOutput({ speechRate: () => 0.9, synth: undefined, soundOutput });
      expect(speech.noSound, `${what}, before the answer`).toBe(false);
      await flush();
      expect(speech.noSound, what).toBe(expected);
    }
  });
});

describe('voice packs', () => {
  it('installs the packs of both languages at once and after a change of language', async () => {
    const t = setup();
    expect(t.resources.ensured).toEqual([['voices/fr.json', 'voices/fr.bin', 'voices/en.json', 'voices/en.bin']]);
    t.langs.target = 'de';
    await nextTick();
    expect(t.resources.ensured[1]).toEqual(['voices/fr.json', 'voices/fr.bin', 'voices/de.json', 'voices/de.bin']);
  });

  it('marks a missing pack, tries again after a download and then uses the new pack', async () => {
    const t = setup();
    await flush();
    expect(t.speech.packMissing).toEqual({ fr: true, en: true });
    expect(t.speech.hasVoice('en')).toBe(false); // no pack and no system voice
    expect(t.speech.hasVoice('it')).toBe(true); // never tried

    Object.assign(t.resources.files, await buildPack('en', ['hello']));
    t.resources.bump();
    await nextTick();
    await flush();
    expect(t.speech.packMissing.en).toBe(false);
    void t.speech.speak('hello', 'en');
    await flush();
    expect(t.audios).toHaveLength(1);
  });

  it.each([
    ['a malformed index', '{"oops"', new Uint8Array(4)],
    ['an index that is not an object', '[1, 2]', new Uint8Array(4)],
  ])('treats a pack with %s as missing', async (_, index, data) => {
    const t = setup({ 'voices/fr.json': encode(index).buffer as ArrayBuffer, 'voices/fr.bin': data.buffer as ArrayBuffer });
    await flush();
    expect(t.speech.packMissing.fr).toBe(true);
  });

  it('falls back to synthesis for a clip range outside the data', async () => {
    const key = await clipKey('fr', 'chat');
    const t = setup({ 'voices/fr.json': encode(JSON.stringify({ [key]: [2, 100] })).buffer as ArrayBuffer, 'voices/fr.bin': new Uint8Array(10).buffer });
    void t.speech.speak('chat', 'fr');
    await flush();
    expect(t.audios).toHaveLength(0);
    expect(t.spoken.map((u) => u.text)).toEqual(['chat']);
  });
});
