import { describe, expect, it } from 'vitest';
import { createI18n } from '@core/i18n';
import type { CatalogEntry } from '@services/resources';
import { voiceLine, type VoiceSpeech, type VoiceStore } from './settingsVoices';

const { t } = createI18n({ native: 'fr', uiLang: 'auto' });
const entry = (size: number): CatalogEntry => ({ version: 1, size, sha256: 'a'.repeat(64), url: '/x', minAppVersion: null });

interface Pack {
  available?: boolean;
  installed?: boolean;
  downloading?: number | null;
  error?: string;
  offered?: boolean;
  unreachable?: boolean;
}

function store({ available = true, installed = false, downloading = null, error, offered = true, unreachable = false }: Pack): VoiceStore {
  return {
    available,
    catalogError: unreachable ? 'network: connect' : null,
    allInstalled: () => installed,
    isDownloading: () => downloading !== null,
    percentOf: () => downloading ?? 0,
    errorOf: () => error,
    entry: (key) => (offered && key.endsWith('.bin') ? entry(13_107_200) : offered ? entry(20_480) : undefined),
    sizeOf: () => 13_107_200 + 20_480,
  };
}

const speech = (systemVoice: string | null, hasVoice = true): VoiceSpeech => ({
  voiceFor: () => (systemVoice ? ({ name: systemVoice } as SpeechSynthesisVoice) : undefined),
  hasVoice: () => hasVoice,
});

describe('a voice line', () => {
  it.each([
    ['downloading (before anything else)', { downloading: 42, error: 'network: x' }, expect.stringMatching(/^Téléchargement… 42[\u00a0\u202f]%$/), false, 'test'],
    ['installed', { installed: true, error: 'network: x' }, 'Siwis (français)', false, 'test'],
    ['failed', { error: 'network: HTTP 500' }, 'Téléchargement impossible : vérifiez votre connexion internet puis réessayez. Il reprendra là où il s\'est arrêté.', true, 'download'],
    ['with a system voice', {}, 'Voix intégrée introuvable : voix du système utilisée (Thomas)', true, 'download'],
    ['not offered by the catalogue', { offered: false }, 'Voix intégrée introuvable : voix du système utilisée (Thomas)', true, 'test'],
    ['outside the host', { available: false }, 'Voix intégrée introuvable : voix du système utilisée (Thomas)', true, 'test'],
    ['server unreachable', { offered: false, unreachable: true }, 'Serveur injoignable\u00a0: Kalemba réessaiera de lui-même, ou cliquez sur «\u00a0Réessayer\u00a0».', true, 'retry'],
    ['server unreachable, pack installed', { offered: false, unreachable: true, installed: true }, 'Siwis (français)', false, 'test'],
    ['server unreachable, download failed', { offered: false, unreachable: true, error: 'network: x' }, 'Téléchargement impossible : vérifiez votre connexion internet puis réessayez. Il reprendra là où il s\'est arrêté.', true, 'retry'],
  ])('%s', (_, pack, status, warn, action) => {
    const line = voiceLine('fr', store(pack), speech('Thomas'), t, 'fr-FR');
    expect(line.keys).toEqual(['voices/fr.json', 'voices/fr.bin']);
    expect([line.status, line.warn, line.action.kind]).toEqual([status, warn, action]);
  });

  it('says the voice is missing when the system has none, and cannot be tried without any voice', () => {
    const line = voiceLine('de', store({ available: false }), speech(null, false), t, 'fr-FR');
    expect(line.status).toBe('Voix pas encore téléchargée');
    expect(line.action).toEqual({ kind: 'test', label: '▶ Tester', disabled: true });
  });

  it('offers the download with the size of both resources in the number format of the interface', () => {
    expect(voiceLine('en', store({}), speech(null), t, 'fr-FR').action).toEqual({ kind: 'download', label: 'Télécharger (12,5 Mo)' });
    const english = createI18n({ native: 'en', uiLang: 'auto' });
    expect(voiceLine('en', store({}), speech(null), english.t, 'en-GB').action).toEqual({ kind: 'download', label: 'Download (12.5 MB)' });
  });
});
