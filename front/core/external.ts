// Two ways out of the page: saving a text file (the host's save dialog, or a download in a
// plain browser) and opening an address in the system browser (or a new tab).
import { isHost, service } from './host';

export type SaveResult = 'saved' | 'cancelled' | 'error';

/**
 * Saves a text as a UTF-8 file (no byte-order mark) under a proposed name. Never rejects: the
 * caller chooses the message from the result.
 */
export async function saveTextFile(proposedName: string, text: string): Promise<SaveResult> {
  return (await saveTextFileTo(proposedName, text)).result;
}

/**
 * `saveTextFile`, also telling where the file went: the path chosen in the save dialog, or
 * none for a download (the browser names its folder).
 */
export async function saveTextFileTo(proposedName: string, text: string): Promise<{ result: SaveResult; path: string | null }> {
  if (isHost()) {
    try {
      const path = await service<string | null>('dialog.save', { defaultName: proposedName });
      if (!path) return { result: 'cancelled', path: null };
      await service('fs.write_text_file', { path, contents: text });
      return { result: 'saved', path };
    } catch (error) {
      console.error('[kalemba] enregistrement du fichier impossible', error);
      return { result: 'error', path: null };
    }
  }
  try {
    download(proposedName, text);
    return { result: 'saved', path: null };
  } catch (error) {
    console.error('[kalemba] téléchargement impossible', error);
    return { result: 'error', path: null };
  }
}

function download(name: string, text: string): void {
  // A Blob encodes its string parts as UTF-8 and adds no byte-order mark.
  const url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // Revoked a moment later: some engines still read the address after the click returns.
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
}

/**
 * Opens an address outside the application: the system browser inside the host (which
 * rejects with its error text, such as "url_refused"), else a new tab without access back to
 * this page.
 */
export async function openExternal(url: string): Promise<void> {
  if (isHost()) {
    await service('opener.open_url', { url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
