// The web page in the system's headless Chromium, driven through its DevTools
// protocol: for a table of files made by the tests' own writers and by the
// console tools, the page is given the file and what it shows and every file
// it offers are compared with what the console tools print and write for the
// same command line; the progress bar moves on a full-size dump; the page
// works with the keyboard alone, passes axe-core's accessibility check and
// fetches nothing but its own files.
//
//   KORVO_NATIVE_BUILD=build KORVO_WEB_BUILD=build-web node --test tests/web/
//
// (tests/web/run does that.) Screenshots of each view, the fixtures and the
// downloads are kept in <web build>/web-test/.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const NATIVE = path.resolve(process.env.KORVO_NATIVE_BUILD || path.join(ROOT, 'build'));
const WEB = path.resolve(process.env.KORVO_WEB_BUILD || path.join(ROOT, 'build-web'));
const PAGE = path.join(WEB, 'web', 'index.html');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const ARTEFACTS = path.join(WEB, 'web-test');
const FIXTURES = path.join(ARTEFACTS, 'fixtures');
const SHOTS = path.join(ARTEFACTS, 'screenshots');

let browser;
let session; // the browser's own DevTools session, for downloads
const downloads = new Map(); // guid -> { name, done }

// ---- The console tools ------------------------------------------------------

// Runs a console tool on copies of `inputs` (names in FIXTURES) in a fresh
// folder, in a session of its own (no terminal: DUMPDEC then writes its texts
// to standard error, as the page's build does), and reads back `outputs` (a
// name ending in "/" a folder: the files in it, as "folder/file").
function native(tool, args, inputs, outputs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvo-web-'));
  for (const name of inputs) fs.copyFileSync(path.join(FIXTURES, name), path.join(dir, name));
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(NATIVE, 'bin', tool), args, {
      cwd: dir, detached: true, stdio: ['ignore', 'pipe', 'pipe'],
    });
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (status) => {
      // An output that ends in "/" is a folder: every file in it.
      const files = {};
      for (const name of outputs) {
        const p = path.join(dir, name);
        if (!fs.existsSync(p)) continue;
        if (!name.endsWith('/')) files[name] = fs.readFileSync(p);
        else for (const f of fs.readdirSync(p).sort()) files[name + f] = fs.readFileSync(path.join(p, f));
      }
      fs.rmSync(dir, { recursive: true, force: true });
      resolve({
        status,
        stdout: Buffer.concat(out).toString('utf8'),
        stdoutBytes: Buffer.concat(out),
        stderr: Buffer.concat(err).toString('utf8'),
        files,
      });
    });
  });
}

// ---- The page -----------------------------------------------------------------

// Opens the page in a browser context of its own, with every request it makes
// recorded and its downloads saved in a folder of its own.
async function openPage() {
  const context = await browser.createBrowserContext();
  const dir = fs.mkdtempSync(path.join(ARTEFACTS, 'downloads-'));
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allowAndName', browserContextId: context.id, downloadPath: dir, eventsEnabled: true,
  });
  const page = await context.newPage();
  await page.setViewport({ width: 1000, height: 800 });
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto('file://' + PAGE);
  await page.waitForSelector('body[data-ready="true"]');
  const p = { page, context, dir, requests, errors };
  p.close = async () => {
    // Nothing but the page's own files and the data: and blob: URLs it
    // makes itself, and nothing wrong in its console.
    const foreign = requests.filter((u) => !/^(file|data|blob):/.test(u));
    assert.deepEqual(foreign, [], 'requests beyond the page');
    assert.deepEqual(errors, [], 'errors in the page');
    await context.close();
  };
  return p;
}

async function giveFile(p, name) {
  const input = await p.page.$('#file-input');
  await input.uploadFile(path.join(FIXTURES, name));
  await p.page.waitForFunction(
    (n) => document.getElementById('file-status').textContent.startsWith(n + ','), {}, name);
}

async function selectView(p, view) {
  await p.page.click('#tab-' + view);
}

// Waits until the element (a view, or a part of one) shows the end of a run
// (its data-status attribute).
async function ended(p, selector) {
  const handle = await p.page.waitForSelector(selector + '[data-status]', { timeout: 60000 });
  return Number(await handle.evaluate((e) => e.getAttribute('data-status')));
}

const finished = (p, view) => ended(p, '#view-' + view);

// Types `value` into the empty text field.
async function fill(p, selector, value) {
  await p.page.$eval(selector, (e) => { e.value = ''; });
  if (value !== '') await p.page.type(selector, value);
}

const textOf = (p, selector) => p.page.$eval(selector, (e) => e.textContent);
const isShown = (p, selector) => p.page.$eval(selector, (e) => !e.hidden && e.offsetParent !== null);

// Activates the link (or the element) and returns the download it starts:
// its suggested name and its bytes.
async function download(p, selector, activate) {
  const before = new Set(downloads.keys());
  if (activate) await activate();
  else await p.page.click(selector);
  let guid = null;
  for (let i = 0; i < 600 && !guid; i++) {
    for (const [g, d] of downloads) if (!before.has(g) && d.done) guid = g;
    if (!guid) await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(guid, 'a download from ' + selector);
  return { name: downloads.get(guid).name, bytes: fs.readFileSync(path.join(p.dir, guid)) };
}

// What the part `where` (a view's download part) offers after a run: the
// console tool's file `name`, byte for byte, when the run succeeded, nothing
// when it failed. Returns the download, or null.
async function offered(p, where, want, name, what) {
  if (want.status !== 0) {
    assert.equal(await isShown(p, where), false);
    return null;
  }
  const got = await download(p, where + ' a');
  assert.equal(got.name, name);
  assert.ok(want.files[name].equals(got.bytes), 'the same ' + what + ' as the console tool\'s');
  return got;
}

async function screenshot(p, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  await p.page.screenshot({ path: path.join(SHOTS, name + '.png'), fullPage: true });
}

// Every listing line comes back from the facts table's row: key, value and
// check.
async function factLines(p) {
  return p.page.$$eval('#facts tbody tr', (rows) => rows.map((r) => {
    const [key, value, check] = [...r.cells].map((c) => c.textContent);
    const mark = check.replace(/^[\u2713\u2717] /, '');
    return { line: key + ': ' + [value, mark].filter((x) => x !== '').join(': '),
      wrong: r.classList.contains('wrong'), sign: check };
  }));
}

// ---- Set-up -------------------------------------------------------------------

before(async () => {
  for (const needed of [PAGE, path.join(NATIVE, 'bin', 'varget'), path.join(NATIVE, 'bin', 'write-web-fixtures'), CHROMIUM])
    assert.ok(fs.existsSync(needed), needed + ' is missing: build the tools and the page first');
  fs.rmSync(ARTEFACTS, { recursive: true, force: true });
  fs.mkdirSync(FIXTURES, { recursive: true });
  execFileSync(path.join(NATIVE, 'bin', 'write-web-fixtures'), [FIXTURES]);
  // A program OBJPACK makes of the bundled example, and the same with its
  // checksum (the 16-bit word at length - 2) one off.
  fs.copyFileSync(path.join(ROOT, 'examples', 'hello.o'), path.join(FIXTURES, 'hello.o'));
  fs.copyFileSync(path.join(ROOT, 'examples', 'hello.o'), path.join(FIXTURES, 'hello.map'));
  execFileSync(path.join(NATIVE, 'bin', 'objpack'), ['hello.o', 'hello.92p', 'hello'], { cwd: FIXTURES });
  const program = fs.readFileSync(path.join(FIXTURES, 'hello.92p'));
  const length = program.readUInt32LE(0x4c);
  program[length - 2] ^= 0x40;
  fs.writeFileSync(path.join(FIXTURES, 'hello-bad.92p'), program);
  // A file named as its one variable would be written out.
  fs.copyFileSync(path.join(FIXTURES, 'string.92s'), path.join(FIXTURES, 's.92s'));
  // Data for VARPACK: a level with zero bytes among its data, a text of
  // characters beyond ASCII with CR LF line ends, and one with a character
  // the TI-92 has no code for; and variable files VARPACK makes of them.
  fs.writeFileSync(path.join(FIXTURES, 'level.bin'), Buffer.from([0x4c, 0x31, 0x00, 0x05, 0xff, 0x80, 0x00, 0x10]));
  fs.writeFileSync(path.join(FIXTURES, 'poem.txt'), 'Level 1\r\n\u03b8 = \u03c0/4\r\n');
  fs.writeFileSync(path.join(FIXTURES, 'snow.txt'), 'fine\nthen a \u2603 here\n');
  execFileSync(path.join(NATIVE, 'bin', 'varpack'), ['-q', 'level.bin', 'level1.92s', 'level1'], { cwd: FIXTURES });
  execFileSync(path.join(NATIVE, 'bin', 'varpack'), ['-q', '-t', 'text', '-f', 'mygame', 'notes.txt', 'readme.92t', 'readme'],
    { cwd: FIXTURES });
  execFileSync(path.join(NATIVE, 'bin', 'varpack'), ['-q', '-t', 'text', 'poem.txt', 'poem.92t', 'poem'], { cwd: FIXTURES });

  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, args, pipe: true,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'korvo-web-chromium-')),
  });
  session = await browser.target().createCDPSession();
  session.on('Browser.downloadWillBegin', (e) => downloads.set(e.guid, { name: e.suggestedFilename, done: false }));
  session.on('Browser.downloadProgress', (e) => {
    if (e.state === 'completed' && downloads.has(e.guid)) downloads.get(e.guid).done = true;
  });
});

after(async () => {
  if (browser) await browser.close();
});

// ---- VARGET -------------------------------------------------------------------

// The listing and every variable written out, against the console's.
const LOOK_CASES = [
  { file: 'hello.92p', status: 0, relocations: 2 },
  { file: 'hello-bad.92p', status: 2, relocations: 2 },
  { file: 'group-bad.92g', status: 2 },
  { file: 'string.92s', status: 0, outs: ['s.92s'] },
  { file: 's.92s', status: 0, outs: ['main-s.92s'] },
  { file: 'group.92g', status: 0, outs: ['a.92s', 'b.92s'] },
  { file: 'twins.92g', status: 0, names: ['group\\y#1', 'group\\y#2', 'group\\\\xE9t\\xE9'],
    outs: ['y#1.92s', 'y#2.92s', '_xE9t_xE9.92s'] },
  { file: 'backup.92b', status: 0, screenshot: 'look',
    outs: ['a.92e', 'notes.92t', 'prog1.92p', 'l1.92l', 's.92s'] },
  { file: 'notes.txt', status: 1 },
];

test('VARGET: the listing as tables, and each variable as a file of its own', { timeout: 300000 }, async (t) => {
  for (const c of LOOK_CASES) {
    await t.test(c.file, async () => {
      const want = await native('varget', ['-v', c.file], [c.file], []);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const p = await openPage();
      await giveFile(p, c.file);
      await selectView(p, 'look');
      assert.equal(await finished(p, 'look'), want.status);
      assert.equal(await textOf(p, '#look-errors'), want.stderr);
      assert.equal(await isShown(p, '#look-errors'), want.stderr !== '');
      const lines = want.stdout.split('\n').filter((l) => l !== '');
      if (lines.length === 0) {
        assert.equal(await isShown(p, '#look-result'), false);
        await p.close();
        return;
      }
      assert.equal(await textOf(p, '#look-listing'), want.stdout);
      const facts = await factLines(p);
      assert.deepEqual(facts.map((f) => f.line), lines);
      for (const f of facts) {
        assert.equal(f.wrong, f.line.endsWith(': wrong'), f.line);
        if (f.line.endsWith(': ok')) assert.equal(f.sign, '\u2713 ok');
        if (f.line.endsWith(': wrong')) assert.equal(f.sign, '\u2717 wrong');
      }
      const relocations = await p.page.$$eval('#relocations tbody tr', (rows) =>
        rows.map((r) => [...r.cells].map((x) => x.textContent)));
      assert.deepEqual(relocations.map((r) => 'relocation: ' + r[0] + ' offset ' + r[1] + ' longword ' + r[2]),
        lines.filter((l) => l.startsWith('relocation: ')));
      assert.equal(relocations.length, c.relocations || 0);

      // Each variable, written out by the page and by the console tool.
      const variables = lines.filter((l) => l.startsWith('variable: ')).map((l) => l.split(' ')[1]);
      const rows = await p.page.$$eval('#variables tbody tr:not(.folder-row) th', (ths) => ths.map((h) => h.textContent));
      assert.deepEqual(rows, variables);
      if (c.outs) {
        const outs = await p.page.$$eval('#variables button.extract', (b) => b.map((x) => x.textContent.replace(/^Write out /, '')));
        assert.deepEqual(outs, c.outs);
      }
      // The names VARGET takes: the listing's, NAME#1, NAME#2, ... for two
      // variables of one folder and name.
      const names = variables.map((v, i) => {
        const same = variables.filter((w) => w === v).length;
        return same > 1 ? v + '#' + variables.slice(0, i + 1).filter((w) => w === v).length : v;
      });
      if (c.names) assert.deepEqual(names, c.names);
      for (let i = 0; i < variables.length; i++) {
        const button = await (await p.page.$$('#variables tbody tr:not(.folder-row)'))[i].$('button.extract');
        const out = (await button.evaluate((b) => b.textContent)).replace(/^Write out /, '');
        assert.equal(await button.evaluate((b) => b.getAttribute('data-name')), names[i]);
        const expected = await native('varget', [c.file, names[i], out], [c.file], [out]);
        if (c.names) assert.equal(expected.status, 0, names[i]);
        await button.click();
        const said = await p.page.waitForFunction((index) => {
          const r = document.querySelectorAll('#variables tbody tr:not(.folder-row)')[index];
          const pre = r && r.querySelector('pre[data-status]');
          return pre && { status: Number(pre.getAttribute('data-status')), text: pre.textContent };
        }, {}, i).then((h) => h.jsonValue());
        assert.equal(said.status, expected.status, variables[i]);
        assert.equal(said.text, expected.stdout + expected.stderr, variables[i]);
        if (expected.status === 0) {
          const got = await download(p, variables[i], async () => {
            const links = await p.page.$$('#variables tbody tr:not(.folder-row)');
            await (await links[i].$('a.download')).click();
          });
          assert.equal(got.name, out);
          assert.ok(expected.files[out].equals(got.bytes), variables[i] + ': the same bytes as the console tool\'s');
        } else {
          const rowNow = (await p.page.$$('#variables tbody tr:not(.folder-row)'))[i];
          assert.equal(await rowNow.$('a.download'), null, variables[i] + ': nothing to download');
        }
      }
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

// A text or a string shown as text: `varget -t FILE NAME`, with the shown
// text's bytes to download.
const TEXT_CASES = [
  { file: 'backup.92b', name: 'main\\notes', status: 0, screenshot: 'text' },
  { file: 'backup.92b', name: 'games\\s', status: 0 },
  // Lines of characters beyond ASCII, written by VARPACK from UTF-8 with
  // CR LF line ends.
  { file: 'poem.92t', name: 'main\\poem', status: 0 },
  // Zero bytes and controls (shown as control pictures), and 0x80 and 0xFF.
  { file: 'level1.92s', name: 'main\\level1', status: 0 },
  { file: 'twins.92g', name: 'group\\y#2', status: 0 },
  { file: 'twins.92g', name: 'group\\\\xE9t\\xE9', status: 0 },
  // A string with a wrong checksum: refused, the reason on standard error.
  { file: 'group-bad.92g', name: 'group\\b', status: 2 },
];

test('VARGET -t: a text or a string shown as text', { timeout: 300000 }, async (t) => {
  for (const c of TEXT_CASES) {
    await t.test(c.file + ' ' + c.name, async () => {
      const want = await native('varget', ['-t', c.file, c.name], [c.file], []);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const p = await openPage();
      await giveFile(p, c.file);
      await selectView(p, 'look');
      await finished(p, 'look');
      // Only a text's and a string's row have the button.
      const listed = await p.page.$$eval('#variables tbody tr:not(.folder-row)', (rows) => rows.map((r) =>
        [r.cells[1].textContent.split(' ')[0], r.querySelector('button.show-text') !== null]));
      for (const [type, button] of listed) assert.equal(button, type === 'TEXT' || type === 'STR', type);
      const button = await p.page.$('#variables button.show-text[data-name="' + c.name.replace(/\\/g, '\\\\') + '"]');
      assert.ok(button, 'a button for ' + c.name);
      await button.click();
      assert.equal(await ended(p, '#text-part'), want.status);
      assert.ok((await textOf(p, '#text-summary')).startsWith("varget -t " + c.file + " '" + c.name + "': "));
      assert.equal(await textOf(p, '#text-errors'), want.stderr);
      assert.equal(await isShown(p, '#text-errors'), want.stderr !== '');
      if (want.status === 0) {
        assert.equal(await textOf(p, '#text-output'), want.stdout);
        assert.equal(await p.page.evaluate(() => document.activeElement.id), 'text-output');
        const out = c.name.slice(c.name.indexOf('\\') + 1).replace(/\\/g, '_') + '.txt';
        const got = await download(p, '#text-download a');
        assert.equal(got.name, out);
        assert.ok(want.stdoutBytes.equals(got.bytes), 'the bytes the console tool printed');
      } else {
        assert.equal(await isShown(p, '#text-output'), false);
        assert.equal(await isShown(p, '#text-download'), false);
      }
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

// The names, the order and the bytes of the files in a zip file, read by
// Info-ZIP's unzip after it has checked every file's CRC-32.
function unzipped(zip) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'korvo-web-zip-')), 'all.zip');
  fs.writeFileSync(file, zip);
  // In a UTF-8 locale unzip gives names marked UTF-8 as they are.
  const env = { ...process.env, LC_ALL: 'C.UTF-8' };
  execFileSync('unzip', ['-tqq', file], { env });
  const names = execFileSync('unzip', ['-Z1', file], { encoding: 'utf8', env }).split('\n').filter((n) => n !== '');
  const files = names.map((n) => [n, execFileSync('unzip', ['-p', file, n.replace(/[[\]*?]/g, '\\$&')], { env })]);
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  return files;
}

// Every variable into a folder: `varget -x FILE DIR`, each file and the zip
// of all of them to download.
const ALL_CASES = [
  { file: 'backup.92b', dir: 'backup', status: 0, screenshot: 'all' },
  { file: 'twins.92g', dir: 'twins', status: 0 },
  { file: 'hello.92p', dir: 'hello', status: 0 },
  // The damaged variable is left out, the other written.
  { file: 'group-bad.92g', dir: 'group-bad', status: 2 },
  // The folder a file with no extension goes into.
  { file: 'backup', from: 'backup.92b', dir: 'backup-variables', status: 0 },
  // A folder named beyond ASCII, its names in the zip file as UTF-8.
  { file: 'donn\u00e9es.92b', from: 'backup.92b', dir: 'donn\u00e9es', status: 0 },
];

test('VARGET -x: every variable as a file of its own, and all of them in a zip file', { timeout: 300000 }, async (t) => {
  for (const c of ALL_CASES) {
    await t.test(c.file, async () => {
      if (c.from) fs.copyFileSync(path.join(FIXTURES, c.from), path.join(FIXTURES, c.file));
      const want = await native('varget', ['-x', c.file, c.dir], [c.file], [c.dir + '/']);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const written = Object.keys(want.files);
      assert.ok(written.length > 0, 'the console tool wrote files');
      const p = await openPage();
      await giveFile(p, c.file);
      await selectView(p, 'look');
      await finished(p, 'look');
      await p.page.click('#all-run');
      assert.equal(await ended(p, '#all-part'), want.status);
      const quoted = (w) => (/^[\x21-\x7e]+$/.test(w) ? w : "'" + w + "'");
      assert.ok((await textOf(p, '#all-summary')).startsWith('varget -x ' + quoted(c.file) + ' ' + quoted(c.dir) + ': '));
      assert.equal(await textOf(p, '#all-output'), want.stdout + want.stderr);
      // The files in the order VARGET names them.
      const order = written.slice().sort((a, b) => want.stdout.indexOf('"' + a + '"') - want.stdout.indexOf('"' + b + '"'));
      const links = await p.page.$$('#all-files a.download');
      assert.equal(links.length, order.length);
      for (let i = 0; i < order.length; i++) {
        const got = await download(p, order[i], () => links[i].click());
        assert.equal(got.name, order[i].slice(c.dir.length + 1));
        assert.ok(want.files[order[i]].equals(got.bytes), order[i] + ': the same bytes as the console tool\'s');
      }
      const zip = await download(p, '#all-download a');
      assert.equal(zip.name, c.dir + '.zip');
      const inside = unzipped(zip.bytes);
      assert.deepEqual(inside.map((f) => f[0]), order);
      for (const [name, bytes] of inside) assert.ok(want.files[name].equals(bytes), name + ' in the zip file');
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

// ---- CHKFIX -------------------------------------------------------------------

const REPAIR_CASES = [
  { file: 'hello-bad.92p', status: 0, changed: true, screenshot: 'repair' },
  { file: 'group-bad.92g', status: 0, changed: true },
  { file: 'hello.92p', status: 0, changed: false },
  { file: 'backup.92b', status: 0, changed: false },
  { file: 'notes.txt', status: 1 },
];

test('CHKFIX: a repaired copy, the given file unchanged', { timeout: 300000 }, async (t) => {
  for (const c of REPAIR_CASES) {
    await t.test(c.file, async () => {
      const want = await native('chkfix', [c.file], [c.file], [c.file]);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const original = fs.readFileSync(path.join(FIXTURES, c.file));
      const p = await openPage();
      await giveFile(p, c.file);
      await selectView(p, 'repair');
      await p.page.click('#repair-run');
      assert.equal(await finished(p, 'repair'), want.status);
      assert.equal(await textOf(p, '#repair-output'), want.stdout + want.stderr);
      const got = await offered(p, '#repair-download', want, c.file, 'bytes');
      if (got) {
        assert.equal(!got.bytes.equals(original), c.changed);
        // The page's own file is as it was: a second repair starts from it.
        await p.page.click('#repair-run');
        await p.page.waitForFunction(() => !document.getElementById('repair-run').disabled);
        const again = await download(p, '#repair-download a');
        assert.ok(again.bytes.equals(got.bytes));
      }
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

// ---- DUMPDEC ------------------------------------------------------------------

const ROM_CASES = [
  { file: 'ti92.dmp', status: 0, screenshot: 'rom' },
  { file: 'short.dmp', status: 2 },
  { file: 'cut.dmp', status: 100 },
];

test('DUMPDEC: the progress bar, the report and ti92.rom', { timeout: 300000 }, async (t) => {
  for (const c of ROM_CASES) {
    await t.test(c.file, async () => {
      const want = await native('dumpdec', [c.file, 'ti92.rom'], [c.file], ['ti92.rom']);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const p = await openPage();
      await giveFile(p, c.file);
      // A dump has no signature: the page shows DUMPDEC for it.
      assert.equal(await isShown(p, '#view-rom'), true);
      // Every value the bar takes, and whether the page answered meanwhile.
      await p.page.evaluate(() => {
        window.seen = [];
        window.ticks = 0;
        const bar = document.getElementById('rom-progress');
        new MutationObserver(() => window.seen.push([bar.value, bar.max]))
          .observe(bar, { attributes: true, attributeFilter: ['value', 'max'] });
        window.ticker = setInterval(() => window.ticks++, 5);
      });
      await p.page.click('#rom-run');
      assert.equal(await finished(p, 'rom'), want.status);
      const said = want.stderr + want.stdout;
      assert.equal(await textOf(p, '#rom-output'), said);
      const seen = await p.page.evaluate(() => window.seen);
      if (c.file === 'ti92.dmp') {
        // The bar moves up step by step to the end, the page alive meanwhile.
        const values = seen.map((s) => s[0]).filter((v, i, all) => i === 0 || v !== all[i - 1]);
        assert.ok(values.length > 20, 'the bar takes many values: ' + values.length);
        for (let i = 1; i < values.length; i++) assert.ok(values[i] > values[i - 1], 'the bar only moves forward');
        const max = seen[seen.length - 1][1];
        assert.ok(values.filter((v) => v > 0 && v < max).length > 20, 'values between the start and the end');
        assert.equal(values[values.length - 1], max);
        assert.ok(await p.page.evaluate(() => window.ticks) > 0, 'the page ran its timers while decoding');
      }
      const image = /Image: (\d+) bytes, ROM version (.*), base (\S+), CRC-32 ([0-9a-f]{8})/.exec(said);
      assert.equal(await isShown(p, '#rom-report'), image !== null);
      if (image) {
        assert.equal(await textOf(p, '#rom-size'), Number(image[1]).toLocaleString('en-US') + ' bytes');
        assert.equal(await textOf(p, '#rom-version'), image[2]);
        assert.equal(await textOf(p, '#rom-base'), image[3]);
        assert.equal(await textOf(p, '#rom-crc'), image[4]);
        const warning = /Warning: not a whole TI-92 ROM: (.*)/.exec(said);
        assert.equal(await textOf(p, '#rom-warning'), warning ? warning[1] : 'none: a whole TI-92 ROM');
      }
      // A run that stops keeps what it decoded, as on disk.
      const got = await download(p, '#rom-download a');
      assert.equal(got.name, 'ti92.rom');
      assert.ok(want.files['ti92.rom'].equals(got.bytes), 'the same image as the console tool\'s');
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

test('DUMPDEC: Stop ends the run at once and keeps nothing', { timeout: 60000 }, async () => {
  const p = await openPage();
  await giveFile(p, 'ti92.dmp');
  // Stopped before the worker can have decoded anything.
  await p.page.evaluate(() => {
    document.getElementById('rom-run').click();
    document.getElementById('rom-stop').click();
  });
  await p.page.waitForFunction(() => document.getElementById('rom-summary').textContent.startsWith('Stopped'));
  assert.equal(await textOf(p, '#rom-summary'), 'Stopped: no image was kept.');
  assert.equal(await isShown(p, '#rom-download'), false);
  assert.equal(await isShown(p, '#rom-stop'), false);
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'rom-run');
  // And the next run decodes the whole dump.
  await p.page.click('#rom-run');
  assert.equal(await finished(p, 'rom'), 0);
  await p.close();
});

// ---- VARPACK ------------------------------------------------------------------

// The page's file as a variable: the type, folder, name and --force as the
// page's fields take them, and the outfile the page names.
const PACK_CASES = [
  { file: 'notes.txt', type: 'text', name: 'notes', status: 0, out: 'notes.92t', screenshot: 'pack' },
  { file: 'poem.txt', type: 'text', folder: 'mygame', name: 'poem', status: 0, out: 'poem.92t' },
  { file: 'level.bin', type: 'str', name: 'level1', status: 0, out: 'level1.92s' },
  { file: 's.92s', type: 'str', name: 's', status: 0, out: 'main-s.92s' },
  { file: 'level.bin', type: 'str', name: 'y1', force: true, status: 0, out: 'y1.92s' },
  { file: 'level.bin', type: 'str', name: 'y1', status: 1, out: 'y1.92s' },
  { file: 'level.bin', type: 'str', folder: 'Games', name: 'level1', status: 1, out: 'level1.92s' },
  { file: 'level.bin', type: 'str', name: '1abc', status: 1, out: '1abc.92s' },
  { file: 'snow.txt', type: 'text', name: 'snow', status: 1, out: 'snow.92t' },
  { file: 'short.dmp', type: 'str', name: 'dump', status: 1, out: 'dump.92s' },
];

function packArgs(c) {
  return ['-t', c.type].concat(c.folder ? ['-f', c.folder] : [], c.force ? ['--force'] : [],
    [c.file, c.out, c.name]);
}

test('VARPACK: the page\'s file as a string or a text variable', { timeout: 300000 }, async (t) => {
  for (const c of PACK_CASES) {
    const args = packArgs(c);
    await t.test(args.join(' '), async () => {
      const want = await native('varpack', args, [c.file], [c.out]);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const p = await openPage();
      await giveFile(p, c.file);
      await selectView(p, 'pack');
      await p.page.click('#pack-type-' + c.type);
      await fill(p, '#pack-folder', c.folder || '');
      await fill(p, '#pack-name', c.name);
      if (c.force) await p.page.click('#pack-force');
      await p.page.click('#pack-run');
      assert.equal(await ended(p, '#pack-one'), want.status);
      // The command the page ran is the console's.
      assert.ok((await textOf(p, '#pack-summary')).startsWith('varpack ' + args.join(' ') + ': '));
      assert.equal(await textOf(p, '#pack-output'), want.stdout + want.stderr);
      await offered(p, '#pack-download', want, c.out, 'variable');
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

// Files joined into a group, in the order chosen.
const GROUP_CASES = [
  { files: ['hello.92p', 'level1.92s', 'readme.92t'], out: 'mygame.92g', status: 0, screenshot: 'group' },
  { files: ['readme.92t', 'hello.92p', 'level1.92s'], out: 'other.92g', status: 0 },
  { files: ['string.92s'], out: 'one.92g', status: 0 },
  { files: ['group.92g', 'hello.92p'], out: 'more.92g', status: 1 },
  { files: ['hello-bad.92p', 'level1.92s'], out: 'bad.92g', status: 1 },
  { files: ['string.92s', 's.92s'], out: 'twice.92g', status: 1 },
  { files: ['hello.92p', 'level1.92s'], out: 'hello.92p', status: 1 },
];

test('VARPACK -g: several files joined into one group file', { timeout: 300000 }, async (t) => {
  for (const c of GROUP_CASES) {
    const args = ['-g', c.out].concat(c.files);
    await t.test(args.join(' '), async () => {
      const want = await native('varpack', args, c.files, [c.out]);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const p = await openPage();
      await selectView(p, 'pack');
      assert.equal(await p.page.$eval('#group-run', (b) => b.disabled), true, 'nothing to join yet');
      const input = await p.page.$('#group-files');
      await input.uploadFile(...c.files.map((f) => path.join(FIXTURES, f)));
      await p.page.waitForFunction((n) => document.querySelectorAll('#group-list li').length === n, {}, c.files.length);
      const listed = await p.page.$$eval('#group-list li', (items) => items.map((i) => i.textContent.split(',')[0]));
      assert.deepEqual(listed, c.files);
      await fill(p, '#group-name', c.out);
      await p.page.click('#group-run');
      assert.equal(await ended(p, '#pack-group'), want.status);
      assert.ok((await textOf(p, '#group-summary')).startsWith('varpack ' + args.join(' ') + ': '));
      assert.equal(await textOf(p, '#group-output'), want.stdout + want.stderr);
      await offered(p, '#group-download', want, c.out, 'group');
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

// ---- OBJPACK ------------------------------------------------------------------

const PROGRAM_CASES = [
  { file: 'hello.o', name: 'hello', status: 0, screenshot: 'program' },
  { file: 'elf.o', name: 'elf', status: 0 },
  { file: 'hello.o', name: 'toolongname', status: 1 },
  { file: 'notes.txt', name: 'notes', status: 1 },
  // An object named as the map would be: the map takes another name.
  { file: 'hello.map', name: 'hello', map: 'hello-program.map', status: 0 },
];

test('OBJPACK: a program file with the name given, and its map', { timeout: 300000 }, async (t) => {
  for (const c of PROGRAM_CASES) {
    await t.test(c.file + ' as ' + c.name, async () => {
      const out = c.name + '.92p';
      const map = c.map || c.name + '.map';
      const want = await native('objpack', ['--map', map, c.file, out, c.name], [c.file], [out, map]);
      assert.equal(want.status, c.status, 'the console tool\'s status');
      const p = await openPage();
      await giveFile(p, c.file);
      await selectView(p, 'program');
      await fill(p, '#program-name', c.name);
      await p.page.click('#program-run');
      assert.equal(await finished(p, 'program'), want.status);
      assert.ok((await textOf(p, '#program-summary')).startsWith('objpack --map ' + map + ' ' + c.file + ' ' + out + ' ' + c.name + ': '));
      assert.equal(await textOf(p, '#program-output'), want.stdout + want.stderr);
      if (await offered(p, '#program-download', want, out, 'program')) {
        assert.equal(await textOf(p, '#map-output'), want.files[map].toString('utf8'));
        const shown = await download(p, '#map-download a');
        assert.equal(shown.name, map);
        assert.ok(want.files[map].equals(shown.bytes), 'the same map as the console tool\'s');
      } else {
        assert.equal(await isShown(p, '#map-part'), false);
      }
      if (c.screenshot) await screenshot(p, c.screenshot);
      await p.close();
    });
  }
});

// ---- The keyboard alone, and an accessibility check --------------------------

test('the keyboard alone picks a file, switches views, repairs and downloads', { timeout: 120000 }, async () => {
  const want = await native('chkfix', ['hello-bad.92p'], ['hello-bad.92p'], ['hello-bad.92p']);
  const p = await openPage();
  const focused = () => p.page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  await p.page.keyboard.press('Tab');
  assert.equal(await focused(), 'file-input');
  // On a loaded machine the browser may take the key before it intercepts
  // the chooser; the key is pressed again until the chooser shows.
  let chooser;
  for (let attempt = 1; !chooser; attempt++) {
    const shown = p.page.waitForFileChooser({ timeout: 5000 });
    await p.page.keyboard.press('Space');
    try {
      chooser = await shown;
    } catch (e) {
      if (attempt === 5) throw e;
    }
  }
  await chooser.accept([path.join(FIXTURES, 'hello-bad.92p')]);
  await finished(p, 'look');
  await p.page.keyboard.press('Tab');
  assert.equal(await focused(), 'tab-look');
  await p.page.keyboard.press('ArrowRight');
  assert.equal(await focused(), 'tab-repair');
  assert.equal(await isShown(p, '#view-repair'), true);
  await p.page.keyboard.press('Tab');
  assert.equal(await focused(), 'repair-run');
  await p.page.keyboard.press('Enter');
  await finished(p, 'repair');
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('#repair-download') !== null), true);
  const got = await download(p, 'the focused link', () => p.page.keyboard.press('Enter'));
  assert.ok(want.files['hello-bad.92p'].equals(got.bytes));
  // End and Home move between the first and last views.
  await p.page.focus('#tab-repair');
  await p.page.keyboard.press('End');
  assert.equal(await focused(), 'tab-program');
  await p.page.keyboard.press('Home');
  assert.equal(await focused(), 'tab-look');
  await p.close();
});

test('the keyboard alone makes a text variable and a group, and downloads them', { timeout: 120000 }, async () => {
  const one = await native('varpack', ['-t', 'text', '-f', 'mygame', 'notes.txt', 'notes.92t', 'notes'],
    ['notes.txt'], ['notes.92t']);
  const group = await native('varpack', ['-g', 'group.92g', 'hello.92p', 'level1.92s'],
    ['hello.92p', 'level1.92s'], ['group.92g']);
  const p = await openPage();
  const focused = () => p.page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  const tab = async (times) => {
    for (let i = 0; i < times; i++) await p.page.keyboard.press('Tab');
  };
  // (The page's file chooser by keyboard is the test above's.)
  await giveFile(p, 'notes.txt');
  await tab(1);
  assert.equal(await focused(), 'file-input');
  // A text file opens VARPACK's view, the text type chosen.
  await tab(1);
  assert.equal(await focused(), 'tab-pack');
  await tab(1);
  assert.equal(await focused(), 'pack-type-text');
  // The arrow keys move between the types.
  await p.page.keyboard.press('ArrowUp');
  assert.equal(await focused(), 'pack-type-str');
  await p.page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'pack-type-text');
  await tab(1);
  assert.equal(await focused(), 'pack-folder');
  await p.page.keyboard.type('mygame');
  await tab(1);
  assert.equal(await focused(), 'pack-name');
  assert.equal(await p.page.$eval('#pack-name', (e) => e.value), 'notes');
  await p.page.keyboard.press('Enter');
  assert.equal(await ended(p, '#pack-one'), 0);
  await tab(3); // past --force and the button to the link
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('#pack-download') !== null), true);
  const got = await download(p, 'the focused link', () => p.page.keyboard.press('Enter'));
  assert.equal(got.name, 'notes.92t');
  assert.ok(one.files['notes.92t'].equals(got.bytes));

  await tab(1);
  assert.equal(await focused(), 'group-files');
  await (await p.page.$('#group-files')).uploadFile(path.join(FIXTURES, 'hello.92p'), path.join(FIXTURES, 'level1.92s'));
  await p.page.waitForFunction(() => !document.getElementById('group-run').disabled);
  await tab(1);
  assert.equal(await focused(), 'group-name');
  await p.page.keyboard.press('Enter');
  assert.equal(await ended(p, '#pack-group'), 0);
  await tab(2); // past the button to the link
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('#group-download') !== null), true);
  const joined = await download(p, 'the focused link', () => p.page.keyboard.press('Enter'));
  assert.equal(joined.name, 'group.92g');
  assert.ok(group.files['group.92g'].equals(joined.bytes));
  await p.close();
});

test('the keyboard alone shows a text, writes out every variable and makes a program with its map', { timeout: 120000 }, async () => {
  const shownText = await native('varget', ['-t', 'backup.92b', 'main\\notes'], ['backup.92b'], []);
  const all = await native('varget', ['-x', 'backup.92b', 'backup'], ['backup.92b'], ['backup/']);
  const made = await native('objpack', ['--map', 'hello.map', 'hello.o', 'hello.92p', 'hello'], ['hello.o'],
    ['hello.92p', 'hello.map']);
  const p = await openPage();
  const focused = () => p.page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  // Tab until the element that `test` (run in the page on the focused
  // element) picks has the focus.
  const tabTo = async (what, test) => {
    for (let i = 0; i < 30; i++) {
      await p.page.keyboard.press('Tab');
      if (await p.page.evaluate(test)) return;
    }
    assert.fail('Tab reaches ' + what);
  };
  await giveFile(p, 'backup.92b');
  await finished(p, 'look');
  await tabTo('the text button of main\\notes', () => document.activeElement.matches('button.show-text') &&
    document.activeElement.getAttribute('data-name') === 'main\\notes');
  await p.page.keyboard.press('Enter');
  assert.equal(await ended(p, '#text-part'), 0);
  assert.equal(await focused(), 'text-output');
  assert.equal(await textOf(p, '#text-output'), shownText.stdout);
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('#text-download') !== null), true);
  const got = await download(p, 'the focused link', () => p.page.keyboard.press('Enter'));
  assert.ok(shownText.stdoutBytes.equals(got.bytes));
  await tabTo('the button that writes out every variable', () => document.activeElement.id === 'all-run');
  await p.page.keyboard.press('Enter');
  assert.equal(await ended(p, '#all-part'), 0);
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('#all-download') !== null), true);
  const zip = await download(p, 'the focused link', () => p.page.keyboard.press('Enter'));
  assert.deepEqual(unzipped(zip.bytes).map((f) => f[0]).sort(), Object.keys(all.files).sort());
  await p.page.keyboard.press('Tab');
  const first = await download(p, 'the focused link', () => p.page.keyboard.press('Enter'));
  assert.ok(all.files['backup/' + first.name].equals(first.bytes));

  // An object file opens OBJPACK's view; Enter in the name makes the
  // program, and Tab goes on to its link, the map and the map's link.
  await giveFile(p, 'hello.o');
  await p.page.focus('#file-input');
  await p.page.keyboard.press('Tab');
  assert.equal(await focused(), 'tab-program');
  await p.page.keyboard.press('Tab');
  assert.equal(await focused(), 'program-name');
  await p.page.keyboard.press('Enter');
  assert.equal(await finished(p, 'program'), 0);
  await tabTo('the program\'s link', () => document.activeElement.closest('#program-download') !== null);
  await p.page.keyboard.press('Tab');
  assert.equal(await focused(), 'map-output');
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('#map-download') !== null), true);
  const map = await download(p, 'the focused link', () => p.page.keyboard.press('Enter'));
  assert.equal(map.name, 'hello.map');
  assert.ok(made.files['hello.map'].equals(map.bytes));
  await p.close();
});

test('every view passes axe-core\'s accessibility check', { timeout: 180000 }, async (t) => {
  const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  const check = async (p, what) => {
    await p.page.evaluate(axe);
    const result = await p.page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'], preload: false }));
    const found = result.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', '));
    assert.deepEqual(found, [], what);
  };
  await t.test('before a file is given', async () => {
    const p = await openPage();
    await check(p, 'the empty page');
    await p.close();
  });
  const RUNS = [
    // With a written-out variable's link and message in the table, a text
    // refused and every variable written out but one.
    { view: 'look', file: 'group-bad.92g', steps: [['#variables button.extract', '#variables a.download'],
      ['#variables button.show-text[data-name="group\\\\b"]', '#text-part[data-status]'],
      ['#all-run', '#all-part[data-status]']] },
    // With a text shown and every variable written out.
    { view: 'look', file: 'backup.92b', steps: [['#variables button.show-text', '#text-part[data-status]'],
      ['#all-run', '#all-part[data-status]']] },
    { view: 'repair', file: 'hello-bad.92p', run: '#repair-run' },
    { view: 'rom', file: 'short.dmp', run: '#rom-run' },
    { view: 'pack', file: 'snow.txt', run: '#pack-run', part: '#pack-one' },
    { view: 'pack', file: 'notes.txt', run: '#pack-run', part: '#pack-one',
      group: ['hello.92p', 'level1.92s'] },
    { view: 'program', file: 'elf.o', run: '#program-run' },
  ];
  for (const r of RUNS) {
    await t.test(r.view + ' with ' + r.file + (r.group ? ' and a group' : ''), async () => {
      const p = await openPage();
      await giveFile(p, r.file);
      await selectView(p, r.view);
      if (r.run) await p.page.click(r.run);
      await ended(p, r.part || '#view-' + r.view);
      if (r.group) {
        // With the list of files to join, the group's report and its link.
        await (await p.page.$('#group-files')).uploadFile(...r.group.map((f) => path.join(FIXTURES, f)));
        await p.page.waitForFunction(() => !document.getElementById('group-run').disabled);
        await p.page.click('#group-run');
        await ended(p, '#pack-group');
      }
      for (const [click, shown] of r.steps || []) {
        await p.page.click(click);
        await p.page.waitForSelector(shown);
      }
      await check(p, r.view);
      await p.close();
    });
  }
});

// ---- Dropping a file ----------------------------------------------------------

test('a file dropped on the page is taken as a chosen one', { timeout: 60000 }, async () => {
  const want = await native('varget', ['-v', 'group.92g'], ['group.92g'], []);
  const p = await openPage();
  const bytes = [...fs.readFileSync(path.join(FIXTURES, 'group.92g'))];
  await p.page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'group.92g'));
    document.getElementById('drop-zone').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  assert.equal(await finished(p, 'look'), 0);
  assert.equal(await textOf(p, '#look-listing'), want.stdout);
  await p.close();
});
