// Injected into the window's pages at document start: the host flag, `invoke`, `service`
// and progress channels. Calls are POSTs to ipc://localhost/<name> with a plain-text JSON
// body (a simple request: no preflight); a rejection is a non-2xx answer whose body is the
// error text as a JSON string.
#pragma once

namespace kalemba::platform {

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
})();)JS";

}  // namespace kalemba::platform
