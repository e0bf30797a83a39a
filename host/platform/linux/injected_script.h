// Injected into the window's pages at document start: the host flag, `invoke`, `service`
// and progress channels. Calls are POSTs to ipc://localhost/<name> with a plain-text JSON
// body (a simple request: no preflight); a rejection is a non-2xx answer whose body is the
// error text as a JSON string.
#pragma once

namespace kalemba::platform {

// The first check keeps a second run from wrapping the storage methods again, which would journal
// each change twice. A Channel passed in args serialises as {"__channel__":1}; deliver looks that
// id up, and drops the message once close has removed it. The storage wrappers call the native
// method first, so a setItem that throws journals nothing; clear collects its keys beforehand,
// since none are left afterwards. The first change of a turn queues the microtask and later ones
// join its array: setting kalemba.a to 1, then removing it, sends
// [{"k":"kalemba.a","v":"1"},{"k":"kalemba.a","v":null}] as a string inside the JSON body.
inline constexpr const char* kInjectedScript = R"JS((() => {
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
    const response = await fetch('ipc://localhost/' + path, {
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
  // which flushes it to a journal at once: the web engine writes local storage to disk only a
  // moment later, and the journal is laid back over it at the next start. The changes of one
  // turn of the page's work go out as one call, in order.
  const storage = Storage.prototype;
  const setItem = storage.setItem, removeItem = storage.removeItem, clear = storage.clear;
  let pending = null;
  function journal(k, v) {
    if (!pending) {
      pending = [];
      queueMicrotask(() => {
        const changes = JSON.stringify(pending);
        pending = null;
        fetch('ipc://localhost/service/storage.journal', { method: 'POST', keepalive: true,
          body: JSON.stringify({ changes }) }).catch(() => {});
      });
    }
    pending.push({ k, v });
  }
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
  };
})();)JS";

}  // namespace kalemba::platform
