// Updates in the real application, against a loopback update server at the test build's
// server address: the banner, its notes, and an install whose signature does not verify.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { WebDriver } from '../support/webdriver.mjs';

const PORT = 18765; // the test build's server URL
let server;
let requests = [];
let app;

before(async () => {
  server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === '/api/apps/kalemba/update/linux/x86_64/1.0.0') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({
        version: '1.0.1',
        notes: '## Corrigé\n- Le son revient',
        pub_date: '2026-12-01T10:00:00Z',
        url: `http://127.0.0.1:${PORT}/kalemba-1.0.1`,
        signature: Buffer.from('untrusted comment: x\nnot a signature\ntrusted comment: y\nz\n').toString('base64'),
      }));
    } else if (req.url === '/kalemba-1.0.1') {
      res.writeHead(200).end('a package that was never signed');
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(PORT, '127.0.0.1', ok));
  app = await WebDriver.start(process.env.KALEMBA_DRIVER, process.env.KALEMBA_BINARY);
  await app.execute("localStorage.setItem('kalemba.native', 'fr'); localStorage.setItem('kalemba.target', 'en'); location.reload(); return null;");
});
after(async () => {
  await app?.quit();
  await new Promise((ok) => server.close(ok));
});

test('the check finds 1.0.1: banner, notes, and a refused package leaves the button usable', async () => {
  await app.waitFor("return document.querySelector('[data-test=update-banner]') !== null", { timeoutMs: 15000 });
  assert.ok(requests.includes('/api/apps/kalemba/update/linux/x86_64/1.0.0'));
  assert.equal(await app.execute("return document.querySelector('[data-test=update-text]').textContent"),
    '✨ Nouvelle version de Kalemba disponible (v1.0.1)');

  const toggle = "document.querySelector('[data-test=update-notes-toggle]')";
  assert.equal(await app.execute(`return ${toggle}.textContent.trim()`), 'Voir les nouveautés');
  await app.execute(`${toggle}.click(); return null;`);
  await app.waitFor("return document.querySelector('[data-test=update-notes]') !== null");
  assert.match(await app.execute("return document.querySelector('[data-test=update-notes]').textContent"), /Corrigé[\s\S]*Le son revient/);
  await app.execute(`${toggle}.click(); return null;`);
  await app.waitFor("return document.querySelector('[data-test=update-notes]') === null");

  await app.execute("document.querySelector('[data-test=update-install]').click(); return null;");
  await app.waitFor("return document.querySelector('[data-test=update-error]') !== null", { timeoutMs: 15000 });
  const message = await app.execute("return document.querySelector('[data-test=update-error]').textContent");
  const detail = /La mise à jour a échoué \((.*)\)\. Réessayez plus tard/.exec(message)?.[1];
  assert.ok(detail !== undefined, message);
  assert.ok(detail.startsWith('signature: '), detail);
  assert.ok([...detail].length <= 160);
  assert.equal(await app.execute("return document.querySelector('[data-test=update-install]').disabled"), false);
  // The running executable was not replaced: the process is still this one, answering.
  assert.equal(await app.title(), 'Kalemba');
});
