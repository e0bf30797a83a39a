// The builder and the player must agree on clip keys, notes and the pack format.
import { describe, expect, it } from 'vitest';
import { stripNotes as playerStripNotes } from '@core/compare';
import { clipKey as playerClipKey, clipOf, decodePack } from '@services/speechOutput';
// @ts-expect-error: a plain Node module without type declarations
import { assemblePack, clipKey, mapBounded, renderClip, stripNotes, themeEntryTexts } from './pack.mjs';

const texts = ['bonjour', 'le chat (m)', 'le chat', 'Wie geht’s?', 'ça va ?', '  spaced  (note)  text '];

describe('voice packs', () => {
  it('keys and notes agree with the player', async () => {
    expect(clipKey('fr', 'bonjour')).toBe('56b66f3635ee');
    for (const text of texts) {
      expect(clipKey('de', text)).toBe(await playerClipKey('de', text));
      expect(stripNotes(text)).toBe(playerStripNotes(text));
    }
  });

  it('the player finds every clip of an assembled pack, the same text once', async () => {
    const clips = [...texts, 'bonjour'].map((text) => ({ text, bytes: Buffer.from(`<${text}>`) }));
    const built = assemblePack('fr', clips);
    const pack = decodePack(new Uint8Array(built.index).buffer, new Uint8Array(built.data).buffer)!;
    expect(Object.keys(pack.index)).toHaveLength(texts.length);
    for (const text of texts) {
      const clip = clipOf(pack, await playerClipKey('fr', text))!;
      expect(clip.type).toBe('audio/mpeg');
      expect(Buffer.from(await clip.arrayBuffer()).toString()).toBe(`<${text}>`);
    }
  });

  it('takes the entry text of the language from both sections of a theme file', () => {
    const theme = '# Title\n[words]\ncat|chat (m)|gatto|gato|Katze\n\n[sentences]\nI eat.|Je mange.|Mangio.|Como.|Ich esse.\n';
    expect(themeEntryTexts(theme, 'fr')).toEqual(['chat (m)', 'Je mange.']);
    expect(themeEntryTexts(theme, 'de')).toEqual(['Katze', 'Ich esse.']);
  });

  it('runs work a bounded number at a time, results in order', async () => {
    let running = 0;
    let most = 0;
    const results = await mapBounded([5, 1, 4, 2, 3], 2, async (n: number) => {
      most = Math.max(most, ++running);
      await new Promise((r) => setTimeout(r, n));
      running--;
      return n * 10;
    });
    expect(results).toEqual([50, 10, 40, 20, 30]);
    expect(most).toBe(2);
  });

  it('renders a real MP3 clip, whatever the text starts with', async () => {
    for (const text of ['bonjour', '--help']) {
      const mp3: Buffer = await renderClip('fr', text);
      expect(mp3.length).toBeGreaterThan(1000);
      // an MPEG audio frame header: 11 bits of sync
      expect(mp3[0]).toBe(0xff);
      expect(mp3[1] & 0xe0).toBe(0xe0);
    }
  });
});
