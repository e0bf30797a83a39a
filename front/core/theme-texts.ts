// The theme texts shipped inside the front end, by theme id.
const files = import.meta.glob('../../content/themes/*.txt', { query: '?raw', import: 'default', eager: true });

export const themeTexts: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(files).map(([path, text]) => [path.slice(path.lastIndexOf('/') + 1, -'.txt'.length), text as string]),
);
