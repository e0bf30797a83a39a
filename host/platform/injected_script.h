// Injected into the window's pages at document start: the host flag, `invoke`, `service`
// and progress channels. Calls are POSTs to <bridge origin>/<name> with a plain-text JSON
// body (a simple request: no preflight); a rejection is a non-2xx answer whose body is the
// error text as a JSON string.
#pragma once

#include <string>
#include <string_view>

namespace kalemba::platform {

// The guard at the top makes a second run in the same page return at once, so the storage methods
// are not wrapped twice. The change counter starts at the larger of the stored number and
// __KALEMBA_JOURNAL_TOP__: with 7 stored and 9 given, the next change is 10. One batch is under
// way at a time; a failed one goes back in front of newer changes, which keeps the numbers in
// order, and is sent again after 200, 400, 800 ms and so on, up to 5000. A flush queues its waiter
// as a microtask, behind the one that sends changes already made.
inline constexpr std::string_view kInjectedScriptTemplate = R"JS((() => {
  if (window.__KALEMBA__) return;
  const channels = new Map();
  let nextChannel = 1;
  class Channel {
    constructor(onmessage) {
      this.id = nextChannel++;
      this.onmessage = onmessage || null;
      channels.set(this.id, this);
    }
    close() { channels.delete(this.id); }
    toJSON() { return { __channel__: this.id }; }
  }
  async function call(path, args) {
    const response = await fetch('__KALEMBA_IPC__/' + path, {
      method: 'POST',
      body: JSON.stringify(args === undefined ? {} : args),
    });
    const type = response.headers.get('Content-Type') || '';
    if (!response.ok) {
      let text;
      try { text = await response.json(); } catch (e) { text = 'bridge: HTTP ' + response.status; }
      throw text;
    }
    if (type.startsWith('application/octet-stream')) return await response.arrayBuffer();
    return await response.json();
  }
  Object.defineProperty(window, '__KALEMBA__', {
    value: Object.freeze({
      host: true,
      invoke: (name, args) => call(encodeURIComponent(name), args),
      service: (name, args) => call('service/' + encodeURIComponent(name), args),
      Channel,
      deliver(id, message) {
        const channel = channels.get(id);
        if (channel && typeof channel.onmessage === 'function') {
          try { channel.onmessage(message); } catch (e) { console.error('[kalemba] canal', e); }
        }
      },
    }),
    writable: false,
    configurable: false,
  });
  // Every change to the learner data ("kalemba." keys of local storage) also goes to the host,
  // which appends it to a journal on disk and answers once it is there: the web engine writes
  // local storage to disk only a moment later, and the journal is laid back over it at the next
  // start. Each change gets the next number of a counter kept, with the number of each key's
  // last change, in "kalemba-journal"; the start lays a journal value back only over an older
  // number, so a change the journal missed is never undone. Keys and values travel as their
  // JSON text, which keeps any string (half a surrogate pair too). A failed write is sent again
  // until it is on disk; `journal()` tells where things stand, and the event "kalemba-journal"
  // says when that changes.
  const storage = Storage.prototype;
  const setItem = storage.setItem, getItem = storage.getItem, removeItem = storage.removeItem, clear = storage.clear;
  const META = 'kalemba-journal';
  const top = typeof window.__KALEMBA_JOURNAL_TOP__ === 'number' ? window.__KALEMBA_JOURNAL_TOP__ : 0;
  let meta;
  try { meta = JSON.parse(getItem.call(window.localStorage, META)); } catch (e) { meta = null; }
  if (!meta || typeof meta !== 'object' || !meta.s || typeof meta.s !== 'object') meta = { n: 0, s: {} };
  meta.n = Math.max(Number(meta.n) || 0, top);
  let unsent = [];         // numbered changes the host has not yet kept
  let sending = null;      // the call under way
  let retryTimer = null;
  let failures = 0;
  let lastError = null;
  let scheduled = false;
  const waiters = [];
  function announce() {
    try {
      window.dispatchEvent(new CustomEvent('kalemba-journal', { detail: state() }));
    } catch (e) { /* no listener is needed */ }
  }
  function state() { return { pending: unsent.length + (sending ? sending.length : 0), error: lastError }; }
  function settle() {
    if (unsent.length || sending) return;
    while (waiters.length) waiters.shift()(true);
  }
  function saveMeta() {
    try { setItem.call(window.localStorage, META, JSON.stringify(meta)); }
    catch (e) { console.error('[kalemba] numéros des données non enregistrés', e); }
  }
  async function post(batch) {
    const response = await fetch('__KALEMBA_IPC__/service/storage.journal', { method: 'POST', keepalive: true,
      body: JSON.stringify({ changes: JSON.stringify(batch) }) });
    let body;
    try { body = await response.json(); } catch (e) { body = 'bridge: HTTP ' + response.status; }
    if (!response.ok) throw String(body);
    return body;
  }
  function send() {
    if (sending || retryTimer !== null || unsent.length === 0) return settle();
    const batch = unsent;
    unsent = [];
    sending = batch;
    post(batch).then((answer) => {
      sending = null;
      failures = 0;
      const refused = answer && Array.isArray(answer.refused) ? answer.refused : [];
      for (const r of refused) console.error('[kalemba] donnée non gardée par le journal', r.k, r.error);
      lastError = refused.length ? String(refused[0].error) : null;
      announce();
      send();
    }, (error) => {
      sending = null;
      unsent = batch.concat(unsent);
      failures++;
      lastError = String(error);
      console.error('[kalemba] journal des données non écrit, nouvel essai', lastError);
      announce();
      retryTimer = setTimeout(() => { retryTimer = null; send(); }, Math.min(100 * 2 ** failures, 5000));
    });
  }
  function journal(k, v) {
    meta.n += 1;
    meta.s[k] = meta.n;
    unsent.push({ k: JSON.stringify(k), v: v === null ? null : JSON.stringify(v), s: meta.n });
    if (scheduled) return;
    scheduled = true;
    // The changes of one turn of the page's work go out as one call, their numbers kept first.
    queueMicrotask(() => {
      scheduled = false;
      saveMeta();
      send();
    });
  }
  // Resolves once every change made so far is in the journal (the window waits for it before
  // it closes); a failed write is tried again at once.
  function flushJournal() {
    return new Promise((resolve) => {
      queueMicrotask(() => {
        waiters.push(resolve);
        if (retryTimer !== null) { clearTimeout(retryTimer); retryTimer = null; }
        send();
      });
    });
  }
  Object.defineProperty(window, '__KALEMBA_STORAGE__', {
    value: Object.freeze({ journal: state, flush: flushJournal }),
    writable: false,
    configurable: false,
  });
  const learnerData = (target, key) => target === window.localStorage && String(key).startsWith('kalemba.');
  storage.setItem = function (key, value) {
    setItem.call(this, key, value);
    if (learnerData(this, key)) journal(String(key), String(value));
  };
  storage.removeItem = function (key) {
    removeItem.call(this, key);
    if (learnerData(this, key)) journal(String(key), null);
  };
  storage.clear = function () {
    const gone = [];
    if (this === window.localStorage)
      for (let i = 0; i < this.length; i++) if (learnerData(this, this.key(i))) gone.push(this.key(i));
    clear.call(this);
    for (const key of gone) journal(key, null);
    // The numbers went with everything else; they are written again with the removals.
    if (this === window.localStorage && !gone.length) saveMeta();
  };
})();)JS";

// The script for a bridge answering at `ipc_origin` ("ipc://localhost").
inline std::string injected_script(std::string_view ipc_origin) {
  constexpr std::string_view kMark = "__KALEMBA_IPC__";
  std::string script(kInjectedScriptTemplate);
  for (auto at = script.find(kMark); at != std::string::npos; at = script.find(kMark, at + ipc_origin.size()))
    script.replace(at, kMark.size(), ipc_origin);
  // The result is a separate string and the template stays unchanged, so each call can use another
  // origin. The script has to run before the page's own code: a setItem made before the storage
  // methods are wrapped reaches local storage but not the journal. It reads
  // window.__KALEMBA_JOURNAL_TOP__ once, while it starts, and does not set it, so that number has
  // to be in the page earlier; when it is absent or not a number, 0 is used and the counter goes
  // on from what local storage holds.
  return script;
}

}  // namespace kalemba::platform
