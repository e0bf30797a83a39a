// One line of the voices section: the status of a language's voice pack and what its button
// does (download the pack, try again when the server could not be reached, or read the
// language's test phrase).
import { percentText, type MessageParams } from '@core/messages';
import { sizeText, voicePackKeys, type ResourceManager } from '@services/resources';
import type { SpeechOutput } from '@services/speechOutput';

/** What each language says when its voice is tried. */
export const testPhrases: Readonly<Record<string, string>> = {
  fr: 'Bonjour, je suis Kalemba !',
  en: 'Hello, I am Kalemba!',
  it: 'Ciao, sono Kalemba!',
  es: 'Hola, ¡soy Kalemba!',
  de: 'Hallo, ich bin Kalemba!',
};

export type VoiceStore = Pick<
  ResourceManager,
  'available' | 'allInstalled' | 'isDownloading' | 'errorOf' | 'percentOf' | 'entry' | 'sizeOf' | 'catalogError'
>;
export type VoiceSpeech = Pick<SpeechOutput, 'voiceFor' | 'hasVoice'>;
type Translate = (key: string, params?: MessageParams) => string;

export interface VoiceLine {
  keys: [string, string];
  status: string;
  /** Amber while the pack is neither installed nor downloading. */
  warn: boolean;
  /** The download button with the pack's size, the retry button, else the test button. */
  action: { kind: 'download'; label: string } | { kind: 'retry'; label: string } | { kind: 'test'; label: string; disabled: boolean };
}

export function voiceLine(lang: string, store: VoiceStore, speech: VoiceSpeech, t: Translate, numberLocale: string): VoiceLine {
  const keys = voicePackKeys(lang);
  const downloading = store.isDownloading(keys);
  const installed = store.allInstalled(keys);
  // The server could not be reached for the catalogue, so the pack cannot be offered yet.
  const unreachable = store.available && !installed && !downloading && store.catalogError !== null && store.entry(keys[1]) === undefined;
  let status: string;
  if (downloading) status = `${t('res.downloading')} ${percentText(store.percentOf(keys), numberLocale)}`;
  else if (installed) status = t(`set.voice.${lang}`);
  else if (store.errorOf(keys) !== undefined) status = t('res.error');
  else if (unreachable) status = t('plus.voice.offline');
  else {
    const system = speech.voiceFor(lang);
    status = system ? t('set.voiceFallback', { name: system.name }) : t('set.voiceMissing');
  }
  const downloadable = store.available && !installed && store.entry(keys[1]) !== undefined && !downloading;
  const action: VoiceLine['action'] = downloadable
    ? { kind: 'download', label: t('res.download', { size: t('res.size', { size: sizeText(store.sizeOf(keys), numberLocale) }) }) }
    : unreachable
      ? { kind: 'retry', label: t('res.retry') }
      : { kind: 'test', label: t('set.voiceTest'), disabled: !speech.hasVoice(lang) };
  return { keys, status, warn: !installed && !downloading, action };
}
