// A minimal W3C WebDriver client over plain HTTP, for WebKitWebDriver driving the real
// application binary (its test build, which allows automation).
export class WebDriver {
  constructor(base, session) {
    this.base = base;
    this.session = session;
  }

  static async start(driverUrl, binary, { timeoutMs = 30000 } = {}) {
    const body = {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation'] },
          timeouts: { script: timeoutMs, pageLoad: timeoutMs },
        },
      },
    };
    const r = await fetch(`${driverUrl}/session`, { method: 'POST', body: JSON.stringify(body) });
    const json = await r.json();
    if (!r.ok) throw new Error(`new session: ${JSON.stringify(json)}`);
    return new WebDriver(driverUrl, json.value.sessionId);
  }

  async cmd(method, path, body) {
    const r = await fetch(`${this.base}/session/${this.session}${path}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (!r.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  title() { return this.cmd('GET', '/title'); }
  url() { return this.cmd('GET', '/url'); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  windowRect() { return this.cmd('GET', '/window/rect'); }
  screenshot() { return this.cmd('GET', '/screenshot'); }
  /** Moves the commands into the page's frame number `index`, or back to the top page with null. */
  frame(index) { return this.cmd('POST', '/frame', { id: index }); }
  /** Runs `script` (a function body) synchronously in the page. */
  execute(script, ...args) { return this.cmd('POST', '/execute/sync', { script, args }); }
  /** Runs an async function body in the page; its resolved value is returned. */
  executeAsync(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: v }), (e) => done({ err: typeof e === 'string' ? e : String(e) }));`;
    return this.cmd('POST', '/execute/async', { script, args });
  }
  async waitFor(script, { timeoutMs = 10000 } = {}) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.execute(script);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${script}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  async quit() {
    try { await fetch(`${this.base}/session/${this.session}`, { method: 'DELETE' }); } catch { /* gone */ }
  }
}
