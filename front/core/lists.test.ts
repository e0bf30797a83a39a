import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { nextTick, ref } from 'vue';
import { useCatalogue } from './catalogueStore';
import {
  cleanText,
  createLists,
  decodeListFile,
  duplicateFlags,
  exportFileName,
  exportText,
  limits,
  newId,
  parseImport,
  repairLists,
  type List,
  type Row,
  useLists,
} from './lists';
import { seededRandom } from './random';
import { forgetSharedStores } from './storage';

const NOW = 1_700_000_000_000;
const offered = (code: unknown) => code === 'fr' || code === 'en' || code === 'de';
const repair = (value: unknown) => repairLists(value, { now: NOW, random: seededRandom(1) });
const rows = (...pairs: Array<[string, string]>): Row[] => pairs.map(([a, b], i) => ({ id: `r${i}`, a, b }));
const idShape = /^[0-9a-z]{10}$/;

describe('repair at load', () => {
  const good = { id: 'l1', name: 'Voyage', langA: 'fr', langB: 'en', words: [], sentences: [], updatedAt: 5 };

  it.each([
    ['not a list', { lists: [] }, []],
    ['a text', 'abc', []],
    ['non-objects dropped', [1, 'x', null, [good], good], ['l1']],
    ['a language this copy does not offer: kept for a later version', [{ ...good, langB: 'it' }], ['l1']],
    ['unknown language', [{ ...good, langA: 'xx' }], []],
    ['missing language', [{ ...good, langA: undefined }], []],
    ['equal languages', [{ ...good, langB: 'fr' }], []],
  ])('%s', (_name, value, ids) => {
    expect(repair(value).map((l) => l.id)).toEqual(ids);
  });

  it('considers only the first 50 items, even when some of them are dropped', () => {
    const items = Array.from({ length: 60 }, (_, i) => ({ ...good, id: `l${i}`, langB: i < 5 ? 'fr' : 'en' }));
    const repaired = repair(items);
    expect(repaired).toHaveLength(45);
    expect(repaired.at(-1)!.id).toBe('l49');
  });

  it('repairs ids, names and times field by field', () => {
    const [long, empty, twin, notText, blankName] = repair([
      { ...good, id: 'x'.repeat(30), name: 'n'.repeat(50), updatedAt: '12' },
      { ...good, id: '', name: '' },
      { ...good, id: 'x'.repeat(24), name: 42 },
      { ...good, id: 7 },
      { ...good, id: 'ok', name: 'Mots', updatedAt: 99 },
    ]);
    expect(long).toMatchObject({ id: 'x'.repeat(24), name: 'n'.repeat(40), updatedAt: NOW });
    expect(empty.id).toMatch(idShape);
    expect(empty.name).toBe('Ma liste');
    // Cut to 24 characters, the first id is used already.
    expect(twin.id).toMatch(idShape);
    expect(twin.name).toBe('Ma liste');
    expect(notText.id).toMatch(idShape);
    expect(blankName).toMatchObject({ id: 'ok', name: 'Mots', updatedAt: 99 });
    expect(new Set([long, empty, twin, notText, blankName].map((l) => l.id)).size).toBe(5);
    expect(Object.keys(long).sort()).toEqual(['id', 'langA', 'langB', 'name', 'sentences', 'updatedAt', 'words']);
  });

  it('repairs the rows of each kind', () => {
    const words = [
      { id: 'w1', a: 'chat', b: 'cat', extra: 1 },
      'row',
      { id: 'w1', a: 'a'.repeat(90), b: 3 },
      { a: 'chien' },
      ...Array.from({ length: 600 }, (_, i) => ({ id: `m${i}`, a: 'x', b: 'y' })),
    ];
    const sentences = Array.from({ length: 310 }, (_, i) => ({ id: `s${i}`, a: 's'.repeat(250), b: '' }));
    const [list] = repair([{ ...good, words, sentences }]);
    expect(list.words).toHaveLength(499); // the first 500 items, one of them not an object
    expect(list.words[0]).toEqual({ id: 'w1', a: 'chat', b: 'cat' });
    expect(list.words[1].id).toMatch(idShape);
    expect(list.words[1]).toMatchObject({ a: 'a'.repeat(80), b: '' });
    expect(list.words[2]).toMatchObject({ a: 'chien', b: '' });
    expect(list.words[2].id).toMatch(idShape);
    expect(list.sentences).toHaveLength(300);
    expect(list.sentences[0].a).toHaveLength(200);
    const [noRows] = repair([{ ...good, words: { a: 1 }, sentences: 'x' }]);
    expect(noRows.words).toEqual([]);
    expect(noRows.sentences).toEqual([]);
  });
});

describe('texts and identifiers', () => {
  it('cleans white space and cuts to the limit', () => {
    expect(cleanText('  la \t\n table  ', 80)).toBe('la table');
    expect(cleanText('abc def', 4)).toBe('abc ');
    expect(cleanText('   ', 80)).toBe('');
    // A character outside the basic plane is never cut in half.
    expect(cleanText('ab😀', 3)).toBe('ab');
  });

  it('makes ids of six random characters and four of the time', () => {
    const id = newId(NOW, seededRandom(3));
    expect(id).toMatch(idShape);
    expect(id.slice(6)).toBe(NOW.toString(36).slice(-4));
    expect(newId(NOW, () => 0.9999999)).toBe(`zzzzzz${NOW.toString(36).slice(-4)}`);
  });
});

describe('duplicates', () => {
  it('flags later rows whose a or b key was met on the same side', () => {
    expect(
      duplicateFlags(
        rows(
          ['la table', 'table'],
          ['table', 'Tisch'], // same key for a
          ['chat', 'cat'],
          ['Chat !', 'kitten'], // same key for a, case and punctuation aside
          ['chien', 'CAT'], // same key for b
          ['', ''],
          ['', ''], // empty keys never count
          ['cat', 'chat'], // a and b are separate sides
        ),
      ),
    ).toEqual([false, true, false, true, true, false, false, false]);
  });
});

describe('import parser', () => {
  it('drops a header, the byte-order mark, blank lines and carriage returns', () => {
    expect(parseImport('\uFEFFfr;de\r\nchat;Katze\r\n\r\n  \nmaison;Haus\r\n', 'fr', 'de', 'words')).toEqual({
      entries: [
        { a: 'chat', b: 'Katze' },
        { a: 'maison', b: 'Haus' },
      ],
      skipped: 0,
      delimiter: ';',
      skippedLines: [],
      headerLines: 0,
      looseLines: 0,
      extraPairs: 0,
    });
  });

  it.each([
    ['fr;en', true],
    ['Français;Anglais', true],
    ['francais;english', true],
    [' FR ; EN ', true],
    ['en;fr', false],
    ['fr;de', false],
  ])('header %s for a French-English list: %s', (line, header) => {
    const { entries } = parseImport(`${line}\nchat;cat`, 'fr', 'en', 'words');
    expect(entries.length).toBe(header ? 1 : 2);
  });

  it('recognises a header on the first line only', () => {
    expect(parseImport('chat;cat\nfr;en', 'fr', 'en', 'words').entries).toHaveLength(2);
  });

  it.each([
    ['tabs on every line', 'a\tb\nc\td', '\t', 2, 0],
    ['semicolons', 'a;b\nc;d\ne;f', ';', 3, 0],
    ['bars', 'a|b\nc|d', '|', 2, 0],
    ['tab on one line of three', 'a\tb\nc d\ne f', null, 0, 3],
    ['tab on one of three, semicolon on two', 'a\tb\nc;d\ne;f', ';', 2, 1],
    ['a tie keeps the earlier candidate', 'a\tb;c\nd\te;f', '\t', 2, 0],
    ['a later candidate on more lines wins', 'a;b|c\nd|e\nf|g', '|', 3, 0],
    ['half the lines is enough', 'a;b\nc d', ';', 1, 1],
    ['commas when every line has two fields', 'a,b\nc,d', ',', 2, 0],
    ['no commas when a line has three', 'a,b\nc,d,e', null, 0, 2],
    ['three fields are skipped', 'a;b;c\nd;e', ';', 1, 1],
    ['an empty field is skipped', 'a;\n ;b\nc;d', ';', 1, 2],
  ])('%s', (_name, text, delimiter, added, skipped) => {
    const result = parseImport(text, 'fr', 'en', 'words');
    expect(result.delimiter).toBe(delimiter);
    expect(result.entries).toHaveLength(added);
    expect(result.skipped).toBe(skipped);
  });

  it('honours double quotes', () => {
    expect(parseImport('"a;b";c\nx;"y""z"\n  "q" ;r\nm"n;o', 'fr', 'en', 'words').entries).toEqual([
      { a: 'a;b', b: 'c' },
      { a: 'x', b: 'y"z' },
      { a: 'q', b: 'r' },
      { a: 'm"n', b: 'o' },
    ]);
  });

  it('cleans the fields to the limit of the kind', () => {
    const long = 'x'.repeat(250);
    expect(parseImport(`  le   chat ;${long}`, 'fr', 'en', 'words').entries).toEqual([{ a: 'le chat', b: 'x'.repeat(80) }]);
    expect(parseImport(`a;${long}`, 'fr', 'en', 'sentences').entries[0].b).toHaveLength(200);
  });

  it('gives nothing for an empty text', () => {
    expect(parseImport('\uFEFF\n \n', 'fr', 'en', 'words')).toMatchObject({ entries: [], skipped: 0, delimiter: null, skippedLines: [] });
  });

  it('names each skipped line with its number in the text and the reason', () => {
    const result = parseImport('chat;cat\n\nbonjour\nchien;\nmaison;house', 'fr', 'en', 'words');
    expect(result.skippedLines).toEqual([
      { line: 3, text: 'bonjour', reason: 'fields' },
      { line: 4, text: 'chien;', reason: 'empty' },
    ]);
    expect(result.skipped).toBe(2);
  });
});

describe('import of exports from other programs', () => {
  // Each form with the words it must give and how many header lines it must leave out.
  it.each([
    ['tab-separated under "#" headers', '#separator:tab\n#html:false\n#columns:Front\tBack\nchat\tcat\nle chien\tthe dog', [['chat', 'cat'], ['le chien', 'the dog']], 3],
    ['the separator the header names', '#separator:Pipe\n#html:false\nchat|cat\nR;D|x', [['chat', 'cat'], ['R;D', 'x']], 2],
    ['a comma separator with a comma in quotes', '#separator:comma\n"un, deux",one two\nchat,cat', [['un, deux', 'one two'], ['chat', 'cat']], 1],
    ['tags and deck columns left out', '#separator:tab\n#html:true\n#deck column:1\n#tags column:4\nMy deck\tchat\tcat\tanimals', [['chat', 'cat']], 4],
    ['HTML tags and entities as text', '#separator:tab\n#html:true\n<b>l&#39;&eacute;t&eacute;</b>\tthe&nbsp;summer<br>time\n<div>R&amp;D</div>\t&Eacute;lan &lt;x&gt;', [["l'été", 'the summer time'], ['R&D', 'Élan <x>']], 2],
    ['HTML kept as typed when the header says it is not', '#separator:tab\n#html:false\n<b>x</b>\t&amp;', [['<b>x</b>', '&amp;']], 2],
    ['"term - definition" lines', 'chat - cat\nle chien – the dog\npeut-être - maybe', [['chat', 'cat'], ['le chien', 'the dog'], ['peut-être', 'maybe']], 0],
    ['"term;definition" among dashed lines', 'chat;cat\nchien - dog\nmaison - house', [['chat', 'cat'], ['chien', 'dog'], ['maison', 'house']], 0],
  ])('%s', (_name, text, words, headers) => {
    const result = parseImport(text, 'fr', 'en', 'words');
    expect(result.entries.map(({ a, b }) => [a, b])).toEqual(words);
    expect(result.headerLines).toBe(headers);
    expect(result.skipped).toBe(0);
  });

  it('leaves alone the lines its own separator reads, and takes dashed lines only where no tab is', () => {
    // "a - b;c" splits at ";" as before; a comma stays in a dashed line's text; a line with a tab is not read as a dashed one.
    const result = parseImport('a - b;c\nd;e\nx - y, z\nu\tv - w', 'fr', 'en', 'words');
    expect(result.entries).toEqual([
      { a: 'a - b', b: 'c' },
      { a: 'd', b: 'e' },
      { a: 'x', b: 'y, z' },
    ]);
    expect(result.skippedLines.map((s) => s.line)).toEqual([4]);
    expect(result.looseLines).toBe(1);
    // Three dashes or none: still skipped.
    expect(parseImport('a - b - c\nplain', 'fr', 'en', 'words').skipped).toBe(2);
  });

  // Each text with the words it must give, all of its lines taken, and the separator chosen for it.
  it.each([
    ['a comma inside a dashed definition', 'la maison - the house, the home', [['la maison', 'the house, the home']], ' - '],
    [
      'dashed lines with and without commas',
      'la maison - the house, the home\nle chat - the cat\nle chien – the dog, the hound\npeut-être - maybe',
      [['la maison', 'the house, the home'], ['le chat', 'the cat'], ['le chien', 'the dog, the hound'], ['peut-être', 'maybe']],
      ' - ',
    ],
    ['"=" between the texts', 'chat = cat\nchien=dog\n2 + 2 = quatre, four', [['chat', 'cat'], ['chien', 'dog'], ['2 + 2', 'quatre, four']], '='],
    ['"::" between the texts', 'chat::cat\nla maison :: the house, the home', [['chat', 'cat'], ['la maison', 'the house, the home']], '::'],
    ['commas still, when no other separator is there', 'chat,cat\nchien,dog', [['chat', 'cat'], ['chien', 'dog']], ','],
    ['a formula-like field keeps the commas', '=x,y\nchat,cat', [['=x', 'y'], ['chat', 'cat']], ','],
    ['pairs joined by ";" on one line', 'a,b;c,d', [['a', 'b'], ['c', 'd']], ','],
    ['pairs joined by ";" over lines, a final ";" too', 'chat,cat;chien,dog;\nmaison,house', [['chat', 'cat'], ['chien', 'dog'], ['maison', 'house']], ','],
    ['";" between texts that hold commas', 'la maison, le foyer;the house, the home\nle chat;the cat', [['la maison, le foyer', 'the house, the home'], ['le chat', 'the cat']], ';'],
    ['sound references removed', 'chat [sound:chat.mp3];cat\n[SOUND:x y.ogg]chien;dog [sound:dog.mp3]', [['chat', 'cat'], ['chien', 'dog']], ';'],
    [
      'a Tags column named only in "#columns:"',
      '#separator:tab\n#html:false\n#columns:Front\tBack\tTags\nchat\tcat\tanimals\nle chien [sound:chien.mp3]\tthe dog\tanimals pets',
      [['chat', 'cat'], ['le chien', 'the dog']],
      '\t',
    ],
    ['columns named in the separator the header gives', '#separator:semicolon\n#columns:Deck;Front;Back\nD;chat;cat', [['chat', 'cat']], ';'],
  ])('%s', (_name, text, words, delimiter) => {
    const result = parseImport(text, 'fr', 'en', 'words');
    expect(result.entries.map(({ a, b }) => [a, b])).toEqual(words);
    expect(result.skippedLines).toEqual([]);
    expect(result.delimiter).toBe(delimiter);
  });

  it('reads "#" lines as headers only at the top', () => {
    const result = parseImport('chat;cat\n#html:true;x', 'fr', 'en', 'words');
    expect(result.headerLines).toBe(0);
    expect(result.entries).toHaveLength(2);
  });
});

describe('list files', () => {
  const cp1252 = (text: string) => Uint8Array.from(text, (c) => ({ é: 0xe9, ê: 0xea, è: 0xe8, à: 0xe0, ç: 0xe7, 'œ': 0x9c, '€': 0x80 })[c] ?? c.charCodeAt(0));

  it.each([
    ['UTF-8', new TextEncoder().encode('été;summer\nœuf;egg'), 'utf-8'],
    ['UTF-8 with a byte-order mark', new TextEncoder().encode('\uFEFFété;summer\nœuf;egg'), 'utf-8'],
    ['Windows-1252 from a spreadsheet', cp1252('été;summer\nœuf;egg'), 'windows-1252'],
    ['UTF-16 with its byte-order mark', Uint8Array.from([0xff, 0xfe, ...[...'été;summer\nœuf;egg'].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8])]), 'utf-16le'],
  ])('%s', (_name, bytes, encoding) => {
    const file = decodeListFile(bytes);
    expect(file.encoding).toBe(encoding);
    expect(parseImport(file.text, 'fr', 'en', 'words').entries).toEqual([
      { a: 'été', b: 'summer' },
      { a: 'œuf', b: 'egg' },
    ]);
  });

  it('reads pure ASCII as UTF-8 (nothing to warn about)', () => {
    expect(decodeListFile(new TextEncoder().encode('chat;cat')).encoding).toBe('utf-8');
  });
});

describe('export', () => {
  const list = rows(['chat', 'cat'], ['a;b', 'say "hi"'], ['', 'incomplete'], ['tab\there', 'x|y'], ['plain, comma', 'z']);

  it('writes complete rows with quotes where a separator or a quote needs them', () => {
    expect(exportText(list)).toBe('chat;cat\n"a;b";"say ""hi"""\ntab here;"x|y"\n"plain, comma";z');
    // A comma is quoted too, so that "x,y;z,w" is not read back as two pairs.
    expect(parseImport(exportText(rows(['a,b', 'c,d'])), 'fr', 'en', 'words').entries).toEqual([{ a: 'a,b', b: 'c,d' }]);
    expect(exportText([])).toBe('');
  });

  it('writes white space as the import reads it, so that no field breaks its line', () => {
    const text = exportText(rows(['two\nlines', 'one'], ['x', 'a\tb'], ['y', 'c\r\n=1']));
    expect(text).toBe('two lines;one\nx;a b\ny;c =1');
    expect(parseImport(text, 'fr', 'en', 'words')).toMatchObject({
      delimiter: ';',
      skipped: 0,
      entries: [
        { a: 'two lines', b: 'one' },
        { a: 'x', b: 'a b' },
        { a: 'y', b: 'c =1' },
      ],
    });
  });

  it('is read back unchanged by the import parser', () => {
    const text = exportText(list.slice(0, 2).concat(list.slice(4)));
    expect(parseImport(text, 'fr', 'en', 'words').entries).toEqual([
      { a: 'chat', b: 'cat' },
      { a: 'a;b', b: 'say "hi"' },
      { a: 'plain, comma', b: 'z' },
    ]);
    // A tab in a row is written as a space, so it cannot become the separator.
    expect(parseImport(exportText(rows(['a\tb', 'c'])), 'fr', 'en', 'words')).toMatchObject({
      delimiter: ';',
      entries: [{ a: 'a b', b: 'c' }],
    });
  });

  it.each([
    // text, exported field
    ['=1+1', "'=1+1"],
    ['+33 6 12', "'+33 6 12"],
    ['-ish', "'-ish"],
    ['@home', "'@home"],
    ["=A1;B1", `"'=A1;B1"`],
    ['  =SUM(A1)', "'=SUM(A1)"],
    ["'s", "'s"],
    ["'-ish", "''-ish"],
    ["''=x", "'''=x"],
    ['e-mail', 'e-mail'],
    ['2+2=4', '2+2=4'],
  ])('keeps %j from being read as a formula', (text, field) => {
    expect(exportText([{ id: 'r', a: text, b: 'x' }])).toBe(`${field};x`);
  });

  it('reads the protected fields back unchanged, and leaves apostrophes it did not add', () => {
    const texts = ['=1+1', '+33 6 12', '-ish', '@home', '=A1;B1', "'s", "'-ish", "''=x", "'", "'='", 'e-mail', '-'];
    const list = texts.map((text, i) => ({ id: `r${i}`, a: text, b: text }));
    expect(parseImport(exportText(list), 'fr', 'en', 'words').entries).toEqual(texts.map((t) => ({ a: t, b: t })));
    // A field that fills the limit keeps its last character once its apostrophe is gone.
    const long = `-${'x'.repeat(79)}`;
    expect(parseImport(exportText(rows([long, 'y'])), 'fr', 'en', 'words').entries).toEqual([{ a: long, b: 'y' }]);
    // Typed or pasted by hand: an apostrophe before "=" is taken as the export's, others stay.
    expect(parseImport("'=x;'s\n'word;\"'-y\"", 'fr', 'en', 'words').entries).toEqual([
      { a: '=x', b: "'s" },
      { a: "'word", b: '-y' },
    ]);
  });

  it.each([
    ['Vocabulaire du voyage', 'mots', 'Vocabulaire-du-voyage-mots.csv'],
    ['  a/b\\c:d*e?f"g<h>i|j  ', 'phrases', 'a-b-c-d-e-f-g-h-i-j-phrases.csv'],
    ['/:*?', 'mots', 'liste-mots.csv'],
    ['', 'words', 'liste-words.csv'],
    ['-x-', 'mots', 'x-mots.csv'],
  ])('file name of %j', (name, word, file) => {
    expect(exportFileName(name, word)).toBe(file);
  });
});

describe('the store', () => {
  let time = NOW;
  const make = (stored: unknown[] = []) => {
    const value = ref<unknown[]>(stored);
    return { value, store: createLists(value, { now: () => time, random: seededRandom(7), offered }) };
  };
  beforeEach(() => {
    time = NOW;
  });

  it('replaces the stored value by its repaired form at once, and shows the lists of offered languages only', () => {
    const { value, store } = make([{ id: 'a', langA: 'fr', langB: 'it' }, { id: 'b', langA: 'fr', langB: 'xx' }, { id: 'c', langA: 'fr', langB: 'en' }]);
    // The Italian list is not offered here but is kept, unchanged apart from its repair, for a
    // version that offers Italian; the unknown language is dropped.
    expect(value.value).toEqual([
      { id: 'a', name: 'Ma liste', langA: 'fr', langB: 'it', words: [], sentences: [], updatedAt: NOW },
      { id: 'c', name: 'Ma liste', langA: 'fr', langB: 'en', words: [], sentences: [], updatedAt: NOW },
    ]);
    expect(store.lists.map((l) => l.id)).toEqual(['c']);
    expect(store.byId('c')).toBe(value.value[1]);
    expect(store.byId('a')).toBeUndefined();
    store.remove('c');
    expect(value.value.map((l) => (l as { id: string }).id)).toEqual(['a']);
  });

  it('creates lists up to the limit, with a cleaned name and different languages', () => {
    const { store } = make();
    expect(store.create('x', 'fr', 'fr')).toBeUndefined();
    expect(store.create('x', 'fr', 'it')).toBeUndefined();
    const first = store.create('  Mon   voyage ', 'fr', 'en')!;
    expect(first).toMatchObject({ name: 'Mon voyage', langA: 'fr', langB: 'en', words: [], sentences: [], updatedAt: NOW });
    expect(first.id).toMatch(idShape);
    expect(store.create('   ', 'en', 'de')!.name).toBe('Ma liste');
    for (let i = 2; i < limits.lists; i++) store.create(`l${i}`, 'fr', 'en');
    expect(store.lists).toHaveLength(50);
    expect(store.canCreate).toBe(false);
    expect(store.create('one more', 'fr', 'en')).toBeUndefined();
    expect(new Set(store.lists.map((l) => l.id)).size).toBe(50);
    expect(store.lists[0]).toBe(first);
    store.remove(first.id);
    expect(store.canCreate).toBe(true);
    expect(store.byId(first.id)).toBeUndefined();
  });

  it('renames, keeping the old name when the new one is blank, and records the time', () => {
    const { store } = make();
    const list = store.create('A', 'fr', 'en')!;
    time += 1000;
    store.rename(list, '  B  ');
    expect(list).toMatchObject({ name: 'B', updatedAt: NOW + 1000 });
    time += 1000;
    store.rename(list, ' \t ');
    expect(list).toMatchObject({ name: 'B', updatedAt: NOW + 2000 });
  });

  it('adds cleaned complete rows while there is room, and removes and clears them', () => {
    const { store } = make();
    const list = store.create('A', 'fr', 'en')!;
    expect(store.addEntry(list, 'words', ' le  chat ', 'the cat')).toBe(true);
    expect(list.words[0]).toMatchObject({ a: 'le chat', b: 'the cat' });
    expect(list.words[0].id).toMatch(idShape);
    expect(store.addEntry(list, 'words', 'chien', '  ')).toBe(false);
    expect(store.addEntry(list, 'sentences', 's'.repeat(250), 't')).toBe(true);
    expect(list.sentences[0].a).toHaveLength(200);

    const many = Array.from({ length: 499 }, (_, i) => ({ a: `w${i}`, b: `v${i}` }));
    expect(store.addMany(list, 'words', [{ a: '', b: 'x' }, ...many])).toBe(499);
    expect(store.room(list, 'words')).toBe(0);
    expect(store.addEntry(list, 'words', 'one', 'more')).toBe(false); // the 501st
    expect(store.room(list, 'sentences')).toBe(299);
    expect(new Set(list.words.map((r) => r.id)).size).toBe(500);

    // 20 words into a list with 10 free places.
    const other = store.create('B', 'fr', 'en')!;
    store.addMany(other, 'words', many.slice(0, 490));
    expect(store.addMany(other, 'words', many.slice(0, 20))).toBe(10);

    time += 5;
    store.removeEntry(list, 'words', list.words[0].id);
    expect(list.words).toHaveLength(499);
    expect(list.words[0].a).toBe('w0');
    expect(list.updatedAt).toBe(NOW + 5);
    time += 5;
    store.clear(list, 'words');
    expect(list.words).toEqual([]);
    expect(list.sentences).toHaveLength(1);
    expect(list.updatedAt).toBe(NOW + 10);
    time += 5;
    store.touch(list);
    expect(list.updatedAt).toBe(NOW + 15);
  });
});

describe('the shared store', () => {
  afterEach(() => {
    forgetSharedStores();
    localStorage.clear();
  });

  it('repairs local storage at start and offers matching lists as themes with their complete rows', async () => {
    const stored: Partial<List>[] = [
      {
        id: 'voy',
        name: 'Voyage',
        langA: 'en',
        langB: 'fr',
        words: rows(['train', 'le train'], ['ticket', '']),
        sentences: [],
        updatedAt: 1,
      },
      { id: 'de', name: 'Deutsch', langA: 'fr', langB: 'xx', words: [], sentences: [], updatedAt: 1 },
    ];
    localStorage.setItem('kalemba.native', 'fr');
    localStorage.setItem('kalemba.target', 'en');
    localStorage.setItem('kalemba.lists', JSON.stringify(stored));
    const lists = useLists();
    expect(JSON.parse(localStorage.getItem('kalemba.lists')!).map((l: List) => l.id)).toEqual(['voy']);

    const catalogue = useCatalogue();
    const theme = catalogue.themes.find((t) => t.id === 'mes:voy');
    expect(theme).toMatchObject({ name: 'Voyage', icon: '📝', category: 'Mes listes', words: 1, sentences: 0, custom: true });
    expect(catalogue.wordsIn('mes:voy')).toEqual([
      { id: 'voy.r0', theme: 'mes:voy', en: 'train', fr: 'le train', it: '', es: '', de: '' },
    ]);

    // Every change is written at once and followed by the catalogue.
    lists.addEntry(lists.byId('voy')!, 'words', 'seat', 'la place');
    await nextTick();
    expect(JSON.parse(localStorage.getItem('kalemba.lists')!)[0].words).toHaveLength(3);
    expect(catalogue.wordsIn('mes:voy')).toHaveLength(2);
  });
});
