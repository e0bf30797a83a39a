// The window, the embedded front end and its security policy, and the bridge, in the real
// application.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';

const SERVER = 'http://127.0.0.1:18765'; // the test build's server URL
let app;
before(async () => {
  app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  await app.waitFor("return document.querySelector('.sidebar') !== null");
});
after(async () => { await app?.quit(); });

test('the window shows the embedded front end with the host flag', async () => {
  assert.equal(await app.title(), 'Kalemba');
  assert.equal(await app.url(), 'kalemba://localhost/index.html#/');
  assert.equal(await app.execute('return window.__KALEMBA__.host'), true);
  assert.equal(await app.execute("return document.querySelector('.sidebar__foot').textContent"), 'v1.0.0 · Meltrova');
  const rect = await app.windowRect();
  assert.equal(rect.width, 1280);
  assert.equal(rect.height, 820);
});

test('every HTML page carries the content-security policy, directive by directive', async () => {
  const r = await app.executeAsync(`
    const out = {};
    for (const p of ['index.html', '200.html', '404.html']) {
      const res = await fetch('kalemba://localhost/' + p);
      out[p] = { status: res.status, csp: res.headers.get('Content-Security-Policy'), type: res.headers.get('Content-Type'),
                 same: (await res.text()) === (await (await fetch('kalemba://localhost/index.html')).text()) };
    }
    return out;`);
  const pages = r.ok;
  for (const [name, page] of Object.entries(pages)) {
    assert.equal(page.status, 200, name);
    assert.match(page.type, /^text\/html/, name);
    assert.ok(page.same, `${name} is a copy of index.html`);
    const directives = page.csp.split('; ');
    assert.deepEqual(directives.map((d) => d.split(' ')[0]), ['default-src', 'script-src', 'style-src', 'img-src',
      'font-src', 'media-src', 'connect-src', 'object-src', 'base-uri', 'form-action', 'frame-src'], name);
    assert.equal(directives[0], "default-src 'self'");
    assert.match(directives[1], /^script-src 'self'( 'sha256-[A-Za-z0-9+/]+=*')*$/);
    assert.deepEqual(directives.slice(2), ["style-src 'self'", "img-src 'self'", "font-src 'self'", 'media-src blob:',
      "connect-src 'self' ipc://localhost", "object-src 'none'", "base-uri 'self'", "form-action 'self'", "frame-src 'none'"]);
  }
});

test('the policy allows what the pages use and refuses the rest', async () => {
  const r = await app.executeAsync(`
    const violations = [];
    const listen = (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI);
    document.addEventListener('securitypolicyviolation', listen);
    // The pages at work: each route, with Vue's style bindings (the home page's bars).
    for (const route of ['#/reglages', '#/progression', '#/listes', '#/']) {
      location.hash = route;
      await new Promise((ok) => setTimeout(ok, 400));
    }
    const fill = document.querySelector('.bar__fill');
    const bound = fill ? fill.style.width : 'no bar';
    const fonts = (await document.fonts.ready, [...document.fonts].filter((f) => f.status === 'loaded').length);
    // A clip from an object URL, as the speech output plays voice-pack clips (played for real
    // in the sandbox test): loading it raises no media-src violation.
    new Audio(URL.createObjectURL(new Blob([new Uint8Array(8)], { type: 'audio/mpeg' }))).load();
    await new Promise((ok) => setTimeout(ok, 300));
    const allowed = violations.splice(0);

    // What no page does: inline styles, data: pictures and fonts, requests to the server.
    const style = document.createElement('style');
    style.textContent = 'body { outline: 3px solid red }';
    document.head.append(style);
    const styled = getComputedStyle(document.body).outlineStyle;
    style.remove();
    const img = await new Promise((ok) => {
      const i = new Image();
      i.onload = () => ok('loaded');
      i.onerror = () => ok('refused');
      i.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACwAAAAAAQABAAA=';
    });
    let server;
    try { await fetch('${SERVER}/api/apps/kalemba/resources'); server = 'fetched'; } catch (e) { server = 'refused'; }
    await new Promise((ok) => setTimeout(ok, 200));
    document.removeEventListener('securitypolicyviolation', listen);
    return { allowed, bound, fonts, styled, img, server, refused: violations.map((v) => v.split(' ')[0]).sort() };`);
  const v = r.ok;
  assert.deepEqual(v.allowed, [], 'no violation while the pages work');
  assert.match(v.bound, /^\d+(\.\d+)?%$/, 'style bindings apply');
  assert.ok(v.fonts > 0, 'the bundled fonts load');
  assert.equal(v.styled, 'none');
  assert.equal(v.img, 'refused');
  assert.equal(v.server, 'refused');
  assert.deepEqual(v.refused, ['connect-src', 'img-src', 'style-src-elem']);
});

test('asset paths outside the embedded set are a 404', async () => {
  const r = await app.executeAsync(`
    const out = {};
    for (const p of ['missing.js', '..%2f..%2fetc%2fpasswd', '%2e%2e/%2e%2e/etc/passwd', 'assets/../../etc/passwd'])
      out[p] = (await fetch('kalemba://localhost/' + p)).status;
    return out;`);
  for (const [path, status] of Object.entries(r.ok)) assert.equal(status, 404, path);
});

test('remote content is refused: fetch and navigation', async () => {
  const r = await app.executeAsync(`
    try { await fetch('https://example.com/'); return 'loaded'; } catch (e) { return 'blocked: ' + e.name; }`);
  assert.match(r.ok, /^blocked/);
  await app.execute("location.href = 'https://example.com/'; return null;");
  await new Promise((ok) => setTimeout(ok, 500));
  assert.equal(await app.url(), 'kalemba://localhost/index.html#/');
});

test('the bridge rejects unknown and wrong-case names and undecodable arguments', async () => {
  const call = (name, args) => app.executeAsync(`return await window.__KALEMBA__.invoke(args[0], args[1]);`, name, args);
  // Arguments reach the async body as `args`.
  assert.deepEqual(await call('no_such_command', {}), { err: 'unknown_command: no_such_command' });
  assert.deepEqual(await call('Resources_Installed', {}), { err: 'unknown_command: Resources_Installed' });
  const raw = await app.executeAsync(`
    const r = await fetch('ipc://localhost/service/opener.open_url', { method: 'POST', body: '[1,2]' });
    return { status: r.status, body: await r.json() };`);
  assert.deepEqual(raw.ok, { status: 400, body: 'invalid_args: the arguments are not a JSON object' });
  // A request that needs a CORS preflight (its Content-Type is not a simple one) passes it.
  const preflighted = await app.executeAsync(`
    const r = await fetch('ipc://localhost/cancel_recording', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    return { status: r.status, body: await r.json() };`);
  assert.deepEqual(preflighted.ok, { status: 200, body: null });
  // The process is still there and answering.
  assert.equal(await app.title(), 'Kalemba');
});

test('the URL opener refuses addresses outside the maker\'s site, file writing refuses unchosen paths', async () => {
  const svc = (name, args) => app.executeAsync(`return await window.__KALEMBA__.service(args[0], args[1]);`, name, args);
  for (const url of ['http://meltrova.be/', 'https://evilmeltrova.be/', 'https://meltrova.be@evil.com/', 'file:///etc/passwd'])
    assert.deepEqual(await svc('opener.open_url', { url }), { err: 'url_refused' }, url);
  assert.deepEqual(await svc('fs.write_text_file', { path: '/tmp/kalemba-owned.txt', contents: 'x' }), { err: 'path_refused' });
  assert.deepEqual(await svc('notification.permission_state', {}), { ok: 'granted' });
});
