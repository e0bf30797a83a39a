// The release notes shipped with the application, one text per version and language
// (content/notes/<version>/<language>.md).
import { referenceLanguage } from '@core/messages';

const files = import.meta.glob<string>('../../content/notes/*/*.md', { query: '?raw', import: 'default', eager: true });

const notes = new Map<string, string>();
for (const [path, text] of Object.entries(files)) {
  const match = /\/notes\/([^/]+)\/([a-z]+)\.md$/.exec(path);
  if (match) notes.set(`${match[1]}/${match[2]}`, text);
}

/** The notes of a version in a language, else in French, else "". */
export function releaseNotesFor(version: string, lang: string): string {
  return notes.get(`${version}/${lang}`) ?? notes.get(`${version}/${referenceLanguage}`) ?? '';
}
