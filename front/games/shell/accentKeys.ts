// The letters of each language that common keyboards lack, and their insertion at the caret of a
// text field.

export const accentLetters: Readonly<Record<string, readonly string[]>> = {
  fr: ['é', 'è', 'ê', 'ë', 'à', 'â', 'î', 'ï', 'ô', 'û', 'ù', 'ç', 'œ'],
  de: ['ä', 'ö', 'ü', 'ß'],
  es: ['á', 'é', 'í', 'ó', 'ú', 'ñ', 'ü', '¿', '¡'],
  it: ['à', 'è', 'é', 'ì', 'ò', 'ù'],
  en: [],
};

/** The letters offered for a language; none for English or an unknown code. */
export function lettersFor(language: string): readonly string[] {
  return accentLetters[language] ?? [];
}

/** The capital of a letter; "ß", which begins no word, and the Spanish marks stay as they are. */
export function capitalOf(letter: string): string {
  if (letter === 'ß') return letter;
  const upper = letter.toUpperCase();
  return upper.length === letter.length ? upper : letter;
}

/**
 * Puts `letter` in place of the selection of `field` (at the caret when nothing is selected),
 * tells the field's listeners (a `v-model`) that it changed, and leaves the focus in the field
 * with the caret after the letter.
 */
export function insertAtCaret(field: HTMLInputElement | HTMLTextAreaElement, letter: string): void {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  field.value = field.value.slice(0, start) + letter + field.value.slice(end);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  // Set after the input event: a listener that rewrites the value would move the caret to the end.
  if (document.activeElement !== field) field.focus();
  field.setSelectionRange(start + letter.length, start + letter.length);
}
