import { describe, expect, it } from 'vitest';
import type { Entry } from '@core/content';
import { createI18n } from '@core/i18n';
import { seededRandom } from '@core/random';
import { dealItems, gradeSpoken, leadingCode, recorderErrorMessage, speakingMode } from './speaking';

describe('recorderErrorMessage', () => {
  const fr = createI18n({ native: 'fr', uiLang: 'fr' });
  const en = createI18n({ native: 'en', uiLang: 'en' });
  const message = (text: string, i18n = fr) => recorderErrorMessage(text, i18n.t, i18n.hasKey);
  const denied = fr.t('speak.micDenied');
  const problem = (detail: string) => `Un problème est survenu : ${detail}`;

  it.each([
    ['mic_open: Access denied', denied],
    ['mic_config: device busy', denied],
    ['mic_start: whatever the layer says', denied],
    ['no_speech', problem('aucune parole détectée : parlez un peu plus fort, ou plus longtemps')],
    ['no_mic', problem('aucun microphone trouvé')],
    ['mic_timeout', problem("le microphone n'a pas répondu")],
    ['recording_active', problem('un enregistrement est déjà en cours')],
    ['no_recording', problem('aucun enregistrement en cours')],
    ['recording_stop', problem("l'enregistrement ne s'est pas arrêté correctement")],
    ['model_missing', problem("le module de reconnaissance vocale n'est pas installé")],
    ['model_load: invalid path', problem('chargement du modèle de reconnaissance vocale impossible')],
    ['recognition: the decoder failed', problem('reconnaissance vocale impossible')],
    ['state_locked', problem('erreur inattendue')],
    ['invalid_key', problem('erreur inattendue')],
    ['disk: no space left', problem('erreur inattendue')],
    ['segment text is not valid UTF-8', problem('erreur inattendue')],
    ['', problem('erreur inattendue')],
    [': nothing before', problem('erreur inattendue')],
    ['__proto__', problem('erreur inattendue')],
  ])('%j', (text, expected) => {
    expect(message(text)).toBe(expected);
  });

  it('speaks the interface language', () => {
    expect(message('no_speech', en)).toBe('A problem occurred: no speech detected: speak a little louder, or for longer');
    expect(message('mic_open: x', en)).toBe(en.t('speak.micDenied'));
  });

  it.each([
    ['mic_open: Access denied', 'mic_open'],
    ['model_load: invalid path', 'model_load'],
    ['No_mic2x-y', 'No_mic2x'],
    ['', 'other'],
    [' no_speech', 'other'],
    ['élan', 'other'],
  ])('leading code of %j is %j', (text, code) => {
    expect(leadingCode(text)).toBe(code);
  });
});

describe('gradeSpoken', () => {
  it.each([
    ['Bonjour !', 'bonjour', 'exact', 1],
    ['oui bonjour', 'bonjour', 'close', 1],
    ['', 'bonjour', 'wrong', 0],
    ['le bureau', 'le bureau (meuble)', 'exact', 1],
    ['cream', 'cream (colour)', 'exact', 1],
  ])('%j for %j is %s', (heard, expected, verdict, ratio) => {
    const grade = gradeSpoken(heard, expected, 'fr');
    expect([grade.verdict, grade.ratio]).toEqual([verdict, ratio]);
  });

  it('marks the words of a sentence that were not heard', () => {
    const grade = gradeSpoken('je voudrais un café', "Je voudrais un café, s'il vous plaît.", 'fr');
    expect(grade.verdict).toBe('wrong');
    expect(grade.expected.filter((w) => !w.ok).map((w) => w.word)).toEqual(["s'il", 'vous', 'plaît']);
  });
});

describe('dealing', () => {
  const entry = (n: number): Entry => ({ id: `t.${n}`, theme: 't', en: `w${n}`, fr: `m${n}`, it: '', es: '', de: '' });

  it('deals ten different items at most, all of them when fewer', () => {
    const many = Array.from({ length: 25 }, (_, i) => entry(i));
    const dealt = dealItems(many, seededRandom(7));
    expect(dealt).toHaveLength(10);
    expect(new Set(dealt.map((e) => e.id)).size).toBe(10);
    expect(dealt.every((e) => many.includes(e))).toBe(true);
    expect(dealItems(many.slice(0, 3), seededRandom(7)).map((e) => e.id).sort()).toEqual(['t.0', 't.1', 't.2']);
    expect(dealItems([])).toEqual([]);
  });

  it.each([
    ['mots', 'mots'],
    ['phrases', 'phrases'],
    ['sentences', 'mots'],
    ['', 'mots'],
  ])('stored mode %j plays %j', (stored, mode) => {
    expect(speakingMode(stored)).toBe(mode);
  });
});
