// @vitest-environment node
// The bridge script's half of the learner-data journal (the script the host injects into its
// window), run against a local storage and a host of its own: every change numbered and sent
// as JSON text, a failed write announced and sent again until it is kept, and a flush that
// resolves only once everything is.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The page script as the Linux window injects it (the Windows one differs in its bridge origin only).
const header = readFileSync(join(import.meta.dirname, '../../host/platform/injected_script.h'), 'utf8');
const script = header.slice(header.indexOf('R"JS(') + 5, header.indexOf(')JS"')).replaceAll('__KALEMBA_IPC__', 'ipc://localhost');

class MemoryStorage {
  map = new Map<string, string>();
  get length() { return this.map.size; }
  key(i: number) { return [...this.map.keys()][i] ?? null; }
  getItem(k: string) { return this.map.has(k) ? this.map.get(k)! : null; }
  setItem(k: string, v: string) { this.map.set(String(k), String(v)); }
  removeItem(k: string) { this.map.delete(k); }
  clear() { this.map.clear(); }
}

interface Change { k: string; v: string | null; s: number }
type Answer = { status: number; body: unknown };

/** A window running the script; `answer` decides the host's reply to each batch. */
function windowWith(answer: (changes: Change[]) => Answer, top?: number, stored?: Record<string, string>) {
  const batches: Change[][] = [];
  const events: { pending: number; error: string | null }[] = [];
  const errors: unknown[][] = [];
  class Storage extends MemoryStorage {}
  const localStorage = new Storage();
  for (const [k, v] of Object.entries(stored ?? {})) localStorage.map.set(k, v);
  const listeners: ((e: { detail: unknown }) => void)[] = [];
  const win: Record<string, unknown> = {
    Storage,
    localStorage,
    JSON,
    Math,
    Number,
    String,
    Array,
    Object,
    Promise,
    queueMicrotask,
    setTimeout,
    clearTimeout,
    console: { error: (...args: unknown[]) => errors.push(args) },
    CustomEvent: class { type: string; detail: unknown; constructor(type: string, init: { detail: unknown }) { this.type = type; this.detail = init.detail; } },
    dispatchEvent: (e: { detail: never }) => { events.push(e.detail); for (const l of listeners) l(e); },
    fetch: async (url: string, init: { body: string }) => {
      expect(url).toBe('ipc://localhost/service/storage.journal');
      const changes = JSON.parse(JSON.parse(init.body).changes) as Change[];
      batches.push(changes);
      const { status, body } = answer(changes);
      return { ok: status === 200, status, json: async () => body };
    },
  };
  win.window = win;
  if (top !== undefined) win.__KALEMBA_JOURNAL_TOP__ = top;
  runInNewContext(script, win);
  const journal = win.__KALEMBA_STORAGE__ as { journal(): { pending: number; error: string | null }; flush(): Promise<boolean> };
  return { win, localStorage, batches, events, errors, journal };
}

const kept = (): Answer => ({ status: 200, body: { refused: [] } });

afterEach(() => vi.useRealTimers());

describe('the journal half of the bridge script', () => {
  it('numbers every change, sends keys and values as JSON text (half a surrogate pair too) and keeps the numbers', async () => {
    const w = windowWith(kept, 41, { 'kalemba-journal': JSON.stringify({ n: 12, s: { 'kalemba.goal': 12 } }) });
    w.localStorage.setItem('kalemba.goal', '20');
    w.localStorage.setItem('kalemba.note', 'a\ud800b');
    w.localStorage.setItem('other', 'not learner data');
    w.localStorage.removeItem('kalemba.goal');
    await w.journal.flush();
    expect(w.batches).toEqual([[
      { k: '"kalemba.goal"', v: '"20"', s: 42 },
      { k: '"kalemba.note"', v: '"a\\ud800b"', s: 43 },
      { k: '"kalemba.goal"', v: null, s: 44 },
    ]]);
    expect(JSON.parse(w.batches[0][1].v!)).toBe('a\ud800b');
    expect(JSON.parse(w.localStorage.getItem('kalemba-journal')!)).toEqual({ n: 44, s: { 'kalemba.goal': 44, 'kalemba.note': 43 } });
    expect(w.journal.journal()).toEqual({ pending: 0, error: null });

    // A clear records a removal of each learner key and writes the numbers again.
    w.localStorage.clear();
    await w.journal.flush();
    expect(w.batches[1]).toEqual([{ k: '"kalemba.note"', v: null, s: 45 }]);
    expect(JSON.parse(w.localStorage.getItem('kalemba-journal')!).n).toBe(45);
  });

  it('announces a failed write, sends it again until it is kept, and a flush waits for that', async () => {
    let failing = 2;
    const w = windowWith(() => (failing-- > 0 ? { status: 500, body: 'disk: No space left on device' } : kept()));
    w.localStorage.setItem('kalemba.goal', '20');
    await vi.waitFor(() => expect(w.journal.journal().error).toBe('disk: No space left on device'));
    expect(w.journal.journal().pending).toBe(1);
    w.localStorage.setItem('kalemba.xp', '5');
    let flushed = false;
    const flush = w.journal.flush().then(() => (flushed = true));
    await vi.waitFor(() => expect(flushed).toBe(true), { timeout: 3000 });
    await flush;
    expect(w.journal.journal()).toEqual({ pending: 0, error: null });
    // Every attempt carried the change that had failed; the last one carried both.
    expect(w.batches.at(-1)).toEqual([{ k: '"kalemba.goal"', v: '"20"', s: 1 }, { k: '"kalemba.xp"', v: '"5"', s: 2 }]);
    expect(w.batches.length).toBe(3);
    expect(w.events.some((e) => e.error !== null)).toBe(true);
    expect(w.events.at(-1)).toEqual({ pending: 0, error: null });
    expect(w.errors.length).toBeGreaterThan(0);
  });

  it('reports a change the host refuses and does not send it again', async () => {
    const w = windowWith((changes) => ({ status: 200, body: { refused: changes.filter((c) => c.k === '"kalemba.big"').map((c) => ({ k: c.k, error: 'too_large: …' })) } }));
    w.localStorage.setItem('kalemba.big', 'x');
    w.localStorage.setItem('kalemba.goal', '20');
    await w.journal.flush();
    expect(w.batches.length).toBe(1);
    expect(w.journal.journal()).toEqual({ pending: 0, error: 'too_large: …' });
    expect(w.errors.map((e) => e[1])).toEqual(['"kalemba.big"']);
  });
});
