import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { openExternal, saveTextFile, saveTextFileTo } from './external';

type ServiceCall = [name: string, args: Record<string, unknown>];
type Answers = Record<string, (args: Record<string, unknown>) => Promise<unknown>>;

/** A host double whose platform services answer from a table. */
function installHost(answers: Answers) {
  const calls: ServiceCall[] = [];
  window.__KALEMBA__ = {
    host: true,
    invoke: () => Promise.reject('unexpected command'),
    service: (name: string, args: Record<string, unknown> = {}) => {
      calls.push([name, args]);
      const answer = answers[name];
      return answer ? answer(args) : Promise.reject('unknown service');
    },
    Channel: class {} as never,
  };
  return calls;
}

let errors: MockInstance<typeof console.error>;

beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  delete window.__KALEMBA__;
  vi.restoreAllMocks();
});

const reported = () => errors.mock.calls.map((args) => String(args[0]));

describe('saveTextFile in the host', () => {
  it('asks for a path with the proposed name, then writes the text there', async () => {
    const calls = installHost({
      'dialog.save': async () => '/home/me/Voyage-mots.csv',
      'fs.write_text_file': async () => null,
    });
    expect(await saveTextFile('Voyage-mots.csv', 'chat;cat\nété;summer')).toBe('saved');
    expect(calls).toEqual([
      ['dialog.save', { defaultName: 'Voyage-mots.csv' }],
      ['fs.write_text_file', { path: '/home/me/Voyage-mots.csv', contents: 'chat;cat\nété;summer' }],
    ]);
    // The caller can tell the learner where the file went.
    expect(await saveTextFileTo('Voyage-mots.csv', 'x')).toEqual({ result: 'saved', path: '/home/me/Voyage-mots.csv' });
  });

  it('gives "cancelled" when the dialog is closed, without writing', async () => {
    const calls = installHost({ 'dialog.save': async () => null });
    expect(await saveTextFile('a.csv', 'x')).toBe('cancelled');
    expect(calls.map(([name]) => name)).toEqual(['dialog.save']);
    expect(errors).not.toHaveBeenCalled();
  });

  it.each<[string, Answers]>([
    ['the dialog fails', { 'dialog.save': () => Promise.reject('dialog: broken') }],
    ['the writing fails', { 'dialog.save': async () => '/x.csv', 'fs.write_text_file': () => Promise.reject('disk: full') }],
  ])('gives "error" when %s', async (_, answers) => {
    installHost(answers);
    expect(await saveTextFile('a.csv', 'x')).toBe('error');
    expect(reported()).toEqual(['[kalemba] enregistrement du fichier impossible']);
  });
});

describe('saveTextFile in a plain browser', () => {
  it('offers the text as a UTF-8 CSV download under the proposed name', async () => {
    let blob: Blob | undefined;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:kalemba/1';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicked: { download: string; href: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ download: this.download, href: this.getAttribute('href') ?? '' });
    });
    expect(await saveTextFile('liste-mots.csv', 'été;summer')).toBe('saved');
    expect(clicked).toEqual([{ download: 'liste-mots.csv', href: 'blob:kalemba/1' }]);
    expect(blob!.type).toBe('text/csv;charset=utf-8');
    const bytes = new Uint8Array(await blob!.arrayBuffer());
    expect([...bytes]).toEqual([...new TextEncoder().encode('été;summer')]); // no byte-order mark
  });

  it('gives "error" when the download cannot be made', async () => {
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      throw new Error('no blob urls');
    });
    expect(await saveTextFile('a.csv', 'x')).toBe('error');
    expect(reported()).toEqual(['[kalemba] téléchargement impossible']);
  });
});

describe('openExternal', () => {
  it('asks the host to open the address in the system browser', async () => {
    const calls = installHost({ 'opener.open_url': async () => null });
    await openExternal('https://meltrova.be/kalemba');
    expect(calls).toEqual([['opener.open_url', { url: 'https://meltrova.be/kalemba' }]]);
  });

  it("passes the host's refusal on to the caller", async () => {
    installHost({ 'opener.open_url': () => Promise.reject('url_refused') });
    await expect(openExternal('https://elsewhere.example/')).rejects.toBe('url_refused');
  });

  it('opens a new tab without access back to the page in a plain browser', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await openExternal('https://meltrova.be/');
    expect(open).toHaveBeenCalledWith('https://meltrova.be/', '_blank', 'noopener,noreferrer');
  });
});
