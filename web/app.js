// The page's script: the file the user gives, the five views, and the runs
// of the console tools (built to WebAssembly, tools.js) that fill them. Each
// run is one tool's main, once, in a Web Worker of its own, with the file in
// the tool's in-memory file system; what the page shows is what the tool
// printed, and every file it offers is one the tool wrote. Nothing is sent
// anywhere: the page's Content-Security-Policy allows no connection.
//
// A classic script, not a module: a page opened from disk may not load
// module scripts.
(function () {
  'use strict';

  const decoder = new TextDecoder();
  const $ = (id) => document.getElementById(id);

  // ---- Running a tool -----------------------------------------------------

  const STOPPED = new Error('stopped');

  // Runs `tool` (varget, chkfix, dumpdec, varpack, objpack) with the command-line
  // arguments `args`, `files` ({name, bytes}) in the folder it starts in.
  // Returns { result, stop }: result is a promise of { status, stdout,
  // stderr, stdoutBytes, files } with the outputs named in `outputs` (a
  // name ending in "/" a folder: the files in it) that exist after the run;
  // stop() ends the run at once (the promise then fails with STOPPED).
  function runTool(tool, args, files, outputs, onProgress) {
    const script = new Blob([KORVO_TOOLS[tool], '\n', KORVO_WORKER], { type: 'text/javascript' });
    const url = URL.createObjectURL(script);
    const worker = new Worker(url);
    let finish;
    const result = new Promise((resolve, reject) => {
      let done = false;
      finish = (value, error) => {
        if (done) return;
        done = true;
        worker.terminate();
        URL.revokeObjectURL(url);
        if (error) reject(error);
        else resolve(value);
      };
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.progress !== undefined) {
          if (onProgress) onProgress(m.progress);
        } else if (m.error) {
          finish(null, new Error(m.error));
        } else {
          finish({
            status: m.status,
            stdout: decoder.decode(m.stdout),
            stdoutBytes: m.stdout,
            stderr: decoder.decode(m.stderr),
            files: m.files,
          });
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        finish(null, new Error(event.message || 'the worker failed'));
      };
    });
    worker.postMessage({ factory: 'create_' + tool, args, files, outputs });
    return { result, stop: () => finish(null, STOPPED) };
  }

  // The arguments for `options` and `operands`, with "--" between them when
  // an operand would otherwise be read as an option.
  function commandArgs(options, operands) {
    const guard = operands.some((o) => o.startsWith('-')) ? ['--'] : [];
    return options.concat(guard, operands);
  }

  // The command as it would be typed in a POSIX shell, for the page to show.
  function commandText(tool, args) {
    const quoted = args.map((a) => (/^[A-Za-z0-9_.,+=:@%\/-]+$/.test(a) ? a : "'" + a.replace(/'/g, "'\\''") + "'"));
    return [tool].concat(quoted).join(' ');
  }

  // A run started by `button`, which is disabled until the run ends. Returns
  // the run's result; or null when the tool could not run (`summary` then
  // says so) or when the page has taken another file than `file` meanwhile
  // (no check when `file` is null), the button then left as it is.
  async function runFromButton(button, summary, file, tool, args, files, outputs) {
    button.disabled = true;
    let r;
    try {
      r = await runTool(tool, args, files, outputs).result;
    } catch (error) {
      text(summary, tool.toUpperCase() + ' could not run: ' + error.message);
      button.disabled = false;
      return null;
    }
    if (file && current !== file) return null;
    button.disabled = false;
    return r;
  }

  // ---- Helpers for the views ----------------------------------------------

  function show(element, visible) {
    element.hidden = !visible;
  }

  function text(element, value) {
    element.textContent = value;
  }

  function cell(tag, content, className) {
    const c = document.createElement(tag);
    if (content instanceof Node) c.appendChild(content);
    else c.textContent = content;
    if (className) c.className = className;
    return c;
  }

  // "ok" or "wrong" marked by a sign as well as by colour and word.
  function checkMark(check) {
    if (!check) return cell('span', '');
    const span = cell('span', (check === 'ok' ? '\u2713 ' : '\u2717 ') + check, 'check check-' + check);
    return span;
  }

  const blobUrls = new Set();

  // A link that saves `bytes` as `name`; the URL is let go when the view is
  // cleared.
  function downloadLink(bytes, name, label) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    blobUrls.add(url);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.className = 'download';
    a.textContent = label || 'Download ' + name;
    a.append(' (' + bytes.length.toLocaleString('en-US') + ' bytes)');
    return a;
  }

  function forgetDownloads() {
    for (const url of blobUrls) URL.revokeObjectURL(url);
    blobUrls.clear();
  }

  function setConsole(pre, value) {
    text(pre, value);
    show(pre, value !== '');
  }

  function statusWord(status) {
    return 'status ' + status;
  }

  // The name with each character a file name may not hold made "_".
  const safeFileName = (name) => name.replace(/[\\/:*?"<>|]/g, '_');

  // ---- The file -----------------------------------------------------------

  let current = null; // { name, bytes }

  // The view a file is most likely for, by its first bytes: a calculator
  // file's signature, an ELF or AmigaDOS hunk object; anything else may be a
  // ROM dump, which has no signature.
  function likelyView(bytes) {
    const head = decoder.decode(bytes.subarray(0, 4)).toUpperCase();
    if (head === '**TI') return 'look';
    const word = bytes.length >= 4 ? ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0 : 0;
    if (word === 0x7f454c46 || word === 0x000003e7 || word === 0x000003f3) return 'program';
    if (isText(bytes)) return 'pack';
    return 'rom';
  }

  // Whether the bytes are UTF-8 text of printable characters, tabs and line
  // ends: a file for a text variable rather than a dump.
  function isText(bytes) {
    let chars;
    try {
      chars = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (error) {
      return false;
    }
    return !/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/.test(chars);
  }

  async function takeFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    current = { name: file.name || 'file', bytes };
    text($('file-status'), current.name + ', ' + bytes.length.toLocaleString('en-US') + ' bytes');
    forgetDownloads();
    for (const view of Object.values(views)) view.reset();
    $('program-name').value = programNameFor(current.name);
    $('pack-name').value = programNameFor(current.name);
    $('pack-type-' + (isText(bytes) ? 'text' : 'str')).checked = true;
    selectTab(likelyView(bytes), false);
  }

  function programNameFor(fileName) {
    const stem = fileName.replace(/\.[^.]*$/, '');
    return stem.toLowerCase().replace(/[^a-z0-9_]/g, '').slice(0, 8) || 'prog';
  }

  // ---- VARGET: the listing ------------------------------------------------

  const TYPE_EXTENSIONS = {
    EXPR: '92e', LIST: '92l', MAT: '92m', DATA: '92c', TEXT: '92t', STR: '92s', GDB: '92d',
    FIG: '92a', PIC: '92i', PRGM: '92p', FUNC: '92f', MAC: '92x', ASM: '92z', BKUP: '92b',
  };

  // A listing line "key: fields", a check when it ends in ": ok" or ": wrong".
  function parseLine(line) {
    const colon = line.indexOf(': ');
    const key = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 2);
    let check = '';
    const m = /^(.*?)(?:: |^)(ok|wrong)$/.exec(value);
    if (m) {
      value = m[1];
      check = m[2];
    }
    return { key, value, check };
  }

  const look = {
    ranFor: null,
    reset() {
      this.ranFor = null;
      text($('look-summary'), 'Choose a file to look inside it.');
      setConsole($('look-errors'), '');
      show($('look-result'), false);
      $('view-look').removeAttribute('data-status');
      show($('text-part'), false);
      $('text-part').removeAttribute('data-status');
      $('all-part').removeAttribute('data-status');
      text($('all-summary'), '');
      setConsole($('all-output'), '');
      $('all-files').replaceChildren();
      show($('all-download'), false);
      $('all-run').disabled = false;
    },
    async run() {
      if (!current || this.ranFor === current) return;
      const file = current;
      this.ranFor = file;
      const args = commandArgs(['-v'], [file.name]);
      text($('look-summary'), 'Reading ' + file.name + '\u2026');
      let r;
      try {
        r = await runTool('varget', args, [file], []).result;
      } catch (error) {
        text($('look-summary'), 'VARGET could not run: ' + error.message);
        return;
      }
      if (current !== file) return;
      $('view-look').setAttribute('data-status', r.status);
      setConsole($('look-errors'), r.stderr);
      const lines = r.stdout.split('\n');
      if (lines[lines.length - 1] === '') lines.pop();
      const result = lines.length ? parseLine(lines[lines.length - 1]) : null;
      let summary = commandText('varget', args) + ': ';
      if (r.status === 0) summary += 'every check holds (' + statusWord(0) + ').';
      else if (r.status === 2 && result && result.key === 'result')
        summary += result.value + ', marked wrong below (' + statusWord(2) + ').';
      else summary += 'the file cannot be read as a TI-92 file (' + statusWord(r.status) + ').';
      text($('look-summary'), summary);
      show($('look-result'), lines.length > 0);
      text($('look-listing'), r.stdout);
      this.fill(file, lines.map(parseLine));
    },
    fill(file, facts) {
      const factRows = $('facts').tBodies[0];
      const varRows = $('variables').tBodies[0];
      const relocRows = $('relocations').tBodies[0];
      factRows.replaceChildren();
      varRows.replaceChildren();
      relocRows.replaceChildren();
      // A folder may hold two variables of one name: VARGET names them
      // NAME#1, NAME#2, ... in the listing's order.
      const counts = new Map();
      for (const f of facts) {
        if (f.key === 'variable') {
          const name = f.value.split(' ')[0];
          counts.set(name, (counts.get(name) || 0) + 1);
        }
      }
      const rowsByName = new Map(); // name -> the rows not yet given a checksum
      const seen = new Map();
      for (const f of facts) {
        const tr = document.createElement('tr');
        if (f.check === 'wrong') tr.className = 'wrong';
        tr.append(cell('th', f.key), cell('td', f.value), cell('td', checkMark(f.check)));
        tr.firstChild.scope = 'row';
        factRows.appendChild(tr);

        if (f.key === 'folder') {
          const row = document.createElement('tr');
          row.className = 'folder-row' + (f.check === 'wrong' ? ' wrong' : '');
          const th = cell('th', '', '');
          th.colSpan = 5;
          th.scope = 'colgroup';
          const space = f.value.indexOf(' ');
          const folder = space < 0 ? f.value : f.value.slice(0, space) + ': ' + f.value.slice(space + 1);
          th.append('Folder ' + folder + ' ', checkMark(f.check));
          row.appendChild(th);
          varRows.appendChild(row);
        } else if (f.key === 'variable') {
          const name = f.value.split(' ')[0];
          const nth = (seen.get(name) || 0) + 1;
          seen.set(name, nth);
          const row = this.variableRow(file, f, counts.get(name) > 1 ? name + '#' + nth : name);
          if (!rowsByName.has(name)) rowsByName.set(name, []);
          rowsByName.get(name).push(row);
          varRows.appendChild(row);
        } else if (f.key === 'checksum') {
          const name = f.value.split(' ')[0];
          const waiting = rowsByName.get(name) || [];
          if (waiting.length && f.value.startsWith(name + ' stored')) {
            const row = waiting.shift();
            const c = row.cells[3];
            c.replaceChildren(f.value.slice(name.length + 1) + ' ', checkMark(f.check));
            if (f.check === 'wrong') row.classList.add('wrong');
          }
        } else if (f.key === 'relocation') {
          const m = /^(\S+) offset (\S+) longword (\S+)$/.exec(f.value);
          if (m) {
            const tr2 = document.createElement('tr');
            tr2.append(cell('td', m[1]), cell('td', m[2]), cell('td', m[3]));
            relocRows.appendChild(tr2);
          }
        }
      }
      show($('relocations-part'), relocRows.rows.length > 0);
    },
    // The row of the variable that VARGET writes out by the name `id`.
    variableRow(file, f, id) {
      const name = f.value.split(' ')[0];
      const rest = f.value.slice(name.length + 1);
      const type = /\btype (0x[0-9A-Fa-f]+) (\S+)/.exec(rest);
      const size = /\bsize (\d+)/.exec(rest);
      const tr = document.createElement('tr');
      if (f.check === 'wrong') tr.className = 'wrong';
      const th = cell('th', name);
      th.scope = 'row';
      const typeCell = cell('td', type ? type[2] + ' (' + type[1] + ')' : rest);
      if (!type) typeCell.append(' ', checkMark(f.check));
      tr.append(th, typeCell, cell('td', size ? size[1] + ' bytes' : ''), cell('td', '\u2014'));
      const action = cell('td', '');
      const button = document.createElement('button');
      button.type = 'button';
      const typeName = type ? type[2] : '';
      const out = variableFileName(file.name, id, typeName);
      button.textContent = 'Write out ' + out;
      button.className = 'extract';
      button.setAttribute('data-name', id);
      // The file written replaces the button in a part of the cell of its
      // own, beside the button that shows a text.
      const slot = cell('div', button);
      button.addEventListener('click', () => this.extract(file, id, out, slot, button));
      action.appendChild(slot);
      if (typeName === 'TEXT' || typeName === 'STR') {
        const textButton = document.createElement('button');
        textButton.type = 'button';
        textButton.textContent = 'Show as text';
        textButton.className = 'show-text';
        textButton.setAttribute('data-name', id);
        textButton.addEventListener('click', () => this.showText(file, id, textButton));
        action.appendChild(textButton);
      }
      tr.appendChild(action);
      return tr;
    },
    // A text or string as UTF-8, as `varget -t` prints it, and the same bytes
    // to download as NAME.txt.
    async showText(file, name, button) {
      const part = $('text-part');
      const args = commandArgs(['-t'], [file.name, name]);
      part.removeAttribute('data-status');
      text($('text-heading'), 'The text of ' + name);
      text($('text-summary'), 'Reading ' + name + '\u2026');
      text($('text-output'), '');
      show($('text-output'), false);
      setConsole($('text-errors'), '');
      show($('text-download'), false);
      show(part, true);
      const r = await runFromButton(button, $('text-summary'), file, 'varget', args, [file], []);
      if (!r) return;
      part.setAttribute('data-status', r.status);
      setConsole($('text-errors'), r.stderr);
      const shown = r.status === 0 || r.stdout !== '';
      text($('text-output'), r.stdout);
      show($('text-output'), shown);
      text($('text-summary'), commandText('varget', args) + ': ' + (r.status !== 0
        ? 'no text shown'
        : r.stdout === '' ? 'the text has no line' : 'the text as UTF-8') + ' (' + statusWord(r.status) + ').');
      const focus = shown ? $('text-output') : $('text-errors');
      if (r.status === 0) {
        const out = safeFileName(name.slice(name.indexOf('\\') + 1)) + '.txt';
        const p = $('text-download');
        p.replaceChildren(downloadLink(r.stdoutBytes, out));
        show(p, true);
      }
      focus.focus();
    },
    // Every variable into a folder of its own, as `varget -x` writes them,
    // each file to download and all of them in one zip file.
    async extractAll(file) {
      const button = $('all-run');
      const part = $('all-part');
      const dir = folderNameFor(file.name);
      const args = commandArgs(['-x'], [file.name, dir]);
      part.removeAttribute('data-status');
      text($('all-summary'), 'Writing out every variable of ' + file.name + '\u2026');
      setConsole($('all-output'), '');
      $('all-files').replaceChildren();
      show($('all-download'), false);
      const r = await runFromButton(button, $('all-summary'), file, 'varget', args, [file], [dir + '/']);
      if (!r) return;
      part.setAttribute('data-status', r.status);
      setConsole($('all-output'), r.stdout + r.stderr);
      // In the order VARGET wrote them, as its messages name them.
      const said = r.stdout + r.stderr;
      const at = (name) => {
        const i = said.indexOf('"' + name + '"');
        return i < 0 ? Infinity : i;
      };
      const names = Object.keys(r.files).sort((a, b) => at(a) - at(b) || (a < b ? -1 : a > b ? 1 : 0));
      const count = names.length;
      text($('all-summary'), commandText('varget', args) + ': ' + (count === 0 ? 'no file written'
        : count + (count === 1 ? ' file' : ' files') + ' written into ' + dir + '/') +
        ' (' + statusWord(r.status) + ').');
      if (count === 0) {
        $('all-output').tabIndex = -1;
        $('all-output').focus();
        return;
      }
      const zip = zipFiles(names.map((n) => ({ name: n, bytes: r.files[n] })));
      const p = $('all-download');
      const zipLink = downloadLink(zip, dir + '.zip', 'Download all of them, ' + dir + '.zip');
      p.replaceChildren(zipLink);
      show(p, true);
      $('all-files').replaceChildren(...names.map((n) =>
        cell('li', downloadLink(r.files[n], n.slice(dir.length + 1)))));
      zipLink.focus();
    },
    async extract(file, name, out, where, button) {
      button.disabled = true;
      const args = commandArgs([], [file.name, name, out]);
      let r;
      try {
        r = await runTool('varget', args, [file], [out]).result;
      } catch (error) {
        where.replaceChildren(cell('span', 'VARGET could not run: ' + error.message, 'error'));
        return;
      }
      if (current !== file) return;
      const said = cell('pre', r.stdout + r.stderr, 'console small' + (r.status === 0 ? '' : ' error'));
      said.setAttribute('data-status', r.status);
      if (r.status === 0 && r.files[out]) {
        const link = downloadLink(r.files[out], out);
        where.replaceChildren(link, said);
        link.focus();
      } else {
        where.replaceChildren(said);
        said.tabIndex = -1;
        said.focus();
      }
    },
  };

  // The folder `varget -x` writes a file's variables into: the file's name
  // without its extension, or that with "-variables" after it should it be
  // the file's own name or empty.
  function folderNameFor(fileName) {
    const safe = safeFileName(fileName.replace(/\.[^.]*$/, ''));
    return safe === '' || safe === fileName ? safe + (safe === '' ? 'variables' : '-variables') : safe;
  }

  // ---- A zip file ---------------------------------------------------------

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // A zip file of `files` ({ name, bytes }) stored as they are, without
  // compression: a local header and the bytes for each, then the central
  // directory and its end record. A name beyond ASCII is marked as UTF-8
  // (bit 11 of the flags). The files' time is now's.
  function zipFiles(files) {
    const now = new Date();
    const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const date = ((Math.max(now.getFullYear(), 1980) - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    const header = (size, fields) => {
      const b = new Uint8Array(size);
      const v = new DataView(b.buffer);
      for (const [at, bytes, value] of fields) {
        if (bytes === 2) v.setUint16(at, value, true);
        else v.setUint32(at, value, true);
      }
      return b;
    };
    for (const f of files) {
      const name = encoder.encode(f.name);
      const crc = crc32(f.bytes);
      const utf8 = name.length !== f.name.length ? 0x0800 : 0;
      const common = [[4, 2, 10], [6, 2, utf8], [8, 2, 0], [10, 2, time], [12, 2, date], [14, 4, crc],
        [18, 4, f.bytes.length], [22, 4, f.bytes.length], [26, 2, name.length], [28, 2, 0]];
      const local = header(30, [[0, 4, 0x04034b50]].concat(common));
      parts.push(local, name, f.bytes);
      // The central entry: made on Unix (version 3.0), so that an unzip
      // program takes the name as it is rather than from an MS-DOS code
      // page, with the permission bits rw-r--r-- of a regular file.
      const entry = header(46, [[0, 4, 0x02014b50], [4, 2, 0x031e]].concat(
        common.map(([at, bytes, value]) => [at + 2, bytes, value]),
        [[32, 2, 0], [34, 2, 0], [36, 2, 0], [38, 4, 0o100644 * 0x10000], [42, 4, offset]]));
      central.push(entry, name);
      offset += local.length + name.length + f.bytes.length;
    }
    const size = central.reduce((n, b) => n + b.length, 0);
    const end = header(22, [[0, 4, 0x06054b50], [4, 2, 0], [6, 2, 0], [8, 2, files.length],
      [10, 2, files.length], [12, 4, size], [16, 4, offset], [20, 2, 0]]);
    const zip = new Uint8Array(offset + size + end.length);
    let at = 0;
    for (const b of parts.concat(central, [end])) {
      zip.set(b, at);
      at += b.length;
    }
    return zip;
  }

  // The name of the file a variable is written to: its name and the TI-92
  // extension of its type; prefixed by its folder should that be the name of
  // the file it comes from (VARGET refuses to write over its input). The
  // listing writes a backslash inside a name as \x5C: the first one ends the
  // folder.
  function variableFileName(inputName, variable, typeName) {
    const at = variable.indexOf('\\');
    const folder = at < 0 ? '' : variable.slice(0, at);
    const plain = variable.slice(at + 1);
    const ext = TYPE_EXTENSIONS[typeName] || 'bin';
    let out = safeFileName(plain) + '.' + ext;
    if (out.toLowerCase() === inputName.toLowerCase()) out = safeFileName(folder) + '-' + out;
    return out;
  }

  // ---- CHKFIX: a repaired copy -------------------------------------------

  const repair = {
    reset() {
      $('repair-run').disabled = !current;
      text($('repair-summary'), current ? '' : 'Choose a file first.');
      setConsole($('repair-output'), '');
      show($('repair-download'), false);
      $('view-repair').removeAttribute('data-status');
    },
    async run() {
      const file = current;
      const args = commandArgs([], [file.name]);
      show($('repair-download'), false);
      text($('repair-summary'), 'Repairing a copy of ' + file.name + '\u2026');
      const r = await runFromButton($('repair-run'), $('repair-summary'), file, 'chkfix', args, [file], [file.name]);
      if (!r) return;
      $('view-repair').setAttribute('data-status', r.status);
      setConsole($('repair-output'), r.stdout + r.stderr);
      const copy = r.files[file.name];
      if (r.status !== 0 || !copy) {
        text($('repair-summary'), commandText('chkfix', args) + ': nothing repaired (' + statusWord(r.status) + '). Your file is as it was.');
        return;
      }
      let changed = 0;
      for (let i = 0; i < copy.length; i++) if (copy[i] !== file.bytes[i]) changed++;
      text($('repair-summary'), commandText('chkfix', args) + ': ' + (changed === 0
        ? 'every checksum was right already; the copy is the same as your file.'
        : changed + (changed === 1 ? ' byte' : ' bytes') + ' of checksum changed in the copy; your file is as it was.') +
        ' (' + statusWord(0) + ')');
      const p = $('repair-download');
      p.replaceChildren(downloadLink(copy, file.name, 'Download the repaired copy, ' + file.name));
      show(p, true);
    },
  };

  // ---- DUMPDEC: the ROM image ---------------------------------------------

  const ROM_NAME = 'ti92.rom';

  const rom = {
    running: null,
    reset() {
      if (this.running) this.running.stop();
      this.running = null;
      $('rom-run').disabled = !current;
      show($('rom-stop'), false);
      show($('rom-progress-part'), false);
      text($('rom-summary'), current ? '' : 'Choose a file first.');
      show($('rom-report'), false);
      setConsole($('rom-output'), '');
      show($('rom-download'), false);
      $('view-rom').removeAttribute('data-status');
    },
    // The row DUMPDEC rewrites: its announcement, then bytes of image so
    // far and in all ("Decoding ti92.dmp to ti92.rom...524288/1048576").
    progress(row) {
      const m = /(\d+)\/(\d+)$/.exec(row);
      if (!m) return;
      const done = Number(m[1]);
      const total = Number(m[2]);
      const bar = $('rom-progress');
      bar.max = total;
      bar.value = done;
      text($('rom-progress-text'), Math.floor((100 * done) / total) + '% (' + m[0] + ')');
    },
    async run() {
      const file = current;
      const args = commandArgs([], [file.name, ROM_NAME]);
      $('rom-run').disabled = true;
      show($('rom-stop'), true);
      show($('rom-report'), false);
      show($('rom-download'), false);
      setConsole($('rom-output'), '');
      const bar = $('rom-progress');
      bar.max = 1;
      bar.value = 0;
      text($('rom-progress-text'), '');
      show($('rom-progress-part'), true);
      text($('rom-summary'), 'Decoding ' + file.name + '\u2026');
      this.running = runTool('dumpdec', args, [file], [ROM_NAME], (t) => this.progress(t));
      let r;
      try {
        r = await this.running.result;
      } catch (error) {
        this.running = null;
        if (current !== file) return;
        $('rom-run').disabled = false;
        show($('rom-stop'), false);
        text($('rom-summary'), error === STOPPED ? 'Stopped: no image was kept.' : 'DUMPDEC could not run: ' + error.message);
        $('rom-run').focus();
        return;
      }
      this.running = null;
      if (current !== file) return;
      $('rom-run').disabled = false;
      show($('rom-stop'), false);
      $('view-rom').setAttribute('data-status', r.status);
      const whole = r.status === 0 || r.status === 2;
      if (whole) {
        bar.value = bar.max;
        text($('rom-progress-text'), '100%, finished');
      }
      const said = r.stderr + r.stdout;
      setConsole($('rom-output'), said);
      const facts = /Image: (\d+) bytes, ROM version (.*), base (\S+), CRC-32 ([0-9a-f]{8})/.exec(said);
      const warning = /Warning: not a whole TI-92 ROM: (.*)/.exec(said);
      if (facts) {
        text($('rom-size'), Number(facts[1]).toLocaleString('en-US') + ' bytes');
        text($('rom-version'), facts[2]);
        text($('rom-base'), facts[3]);
        text($('rom-crc'), facts[4]);
        text($('rom-warning'), warning ? warning[1] : 'none: a whole TI-92 ROM');
        show($('rom-report'), true);
      }
      text($('rom-summary'), commandText('dumpdec', args) + ': ' + (r.status === 0
        ? 'the image is a whole TI-92 ROM'
        : r.status === 2 ? 'the image is written, but it is no whole TI-92 ROM'
          : 'the decoding stopped at the error above') + ' (' + statusWord(r.status) + ').');
      // A run that stops keeps the part of the image it got to, as the
      // console tool leaves it on disk.
      const image = r.files[ROM_NAME];
      if (image) {
        const p = $('rom-download');
        p.replaceChildren(whole ? downloadLink(image, ROM_NAME)
          : downloadLink(image, ROM_NAME, 'Download the part decoded before the stop, ' + ROM_NAME));
        show(p, true);
      }
    },
  };

  // ---- VARPACK: a variable, and a group ------------------------------------

  const pack = {
    groupFiles: [], // { name, bytes }, in the order chosen
    reset() {
      $('pack-run').disabled = !current;
      text($('pack-summary'), current ? '' : 'Choose a file first.');
      setConsole($('pack-output'), '');
      show($('pack-download'), false);
      $('pack-one').removeAttribute('data-status');
      // The group's files are chosen apart from the page's file.
      $('group-run').disabled = this.groupFiles.length === 0;
      if (this.groupFiles.length === 0) text($('group-summary'), 'Choose the files to join first.');
    },
    // Runs VARPACK; `part` is the element that gets the run's status, `where`
    // the prefix of its summary, output and download elements.
    async runVarpack(args, files, out, part, where, busy) {
      show($(where + '-download'), false);
      part.removeAttribute('data-status');
      text($(where + '-summary'), busy);
      const r = await runFromButton($(where + '-run'), $(where + '-summary'), null, 'varpack', args, files, [out]);
      if (!r) return null;
      part.setAttribute('data-status', r.status);
      setConsole($(where + '-output'), r.stdout + r.stderr);
      const made = r.status === 0 && r.files[out];
      text($(where + '-summary'), commandText('varpack', args) + ': ' +
        (made ? out + ' is made' : 'nothing made') + ' (' + statusWord(r.status) + ').');
      if (made) {
        const p = $(where + '-download');
        p.replaceChildren(downloadLink(r.files[out], out));
        show(p, true);
      }
      return r;
    },
    async run() {
      const file = current;
      const type = $('pack-type-text').checked ? 'text' : 'str';
      const folder = $('pack-folder').value;
      const name = $('pack-name').value;
      if (name === '') {
        text($('pack-summary'), 'Give the variable a name first.');
        $('pack-name').focus();
        return;
      }
      const out = variableFileName(file.name, (folder || 'main') + '\\' + name, type === 'text' ? 'TEXT' : 'STR');
      const options = ['-t', type].concat(folder !== '' ? ['-f', folder] : [], $('pack-force').checked ? ['--force'] : []);
      await this.runVarpack(commandArgs(options, [file.name, out, name]), [file], out, $('pack-one'), 'pack',
        'Packing ' + file.name + '\u2026');
    },
    async takeGroupFiles(list) {
      const files = [];
      for (const f of list) files.push({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) });
      this.groupFiles = files;
      $('group-list').replaceChildren(...files.map((f) =>
        cell('li', f.name + ', ' + f.bytes.length.toLocaleString('en-US') + ' bytes')));
      $('group-run').disabled = files.length === 0;
      text($('group-summary'), files.length === 0 ? 'Choose the files to join first.' : '');
      setConsole($('group-output'), '');
      show($('group-download'), false);
      $('pack-group').removeAttribute('data-status');
    },
    async runGroup() {
      const out = safeFileName($('group-name').value);
      if (out === '') {
        text($('group-summary'), 'Give the group file a name first.');
        $('group-name').focus();
        return;
      }
      const files = this.groupFiles;
      await this.runVarpack(commandArgs(['-g'], [out].concat(files.map((f) => f.name))), files, out,
        $('pack-group'), 'group', 'Joining ' + files.length + (files.length === 1 ? ' file' : ' files') + '\u2026');
    },
  };

  // ---- OBJPACK: a program -------------------------------------------------

  const program = {
    reset() {
      $('program-run').disabled = !current;
      text($('program-summary'), current ? '' : 'Choose a file first.');
      setConsole($('program-output'), '');
      show($('program-download'), false);
      show($('map-part'), false);
      $('view-program').removeAttribute('data-status');
    },
    async run() {
      const file = current;
      const name = $('program-name').value;
      if (name === '') {
        text($('program-summary'), 'Give the program a name first.');
        $('program-name').focus();
        return;
      }
      const out = safeFileName(name) + '.92p';
      // The map beside the program, under a name apart from the object's.
      let map = safeFileName(name) + '.map';
      if (map.toLowerCase() === file.name.toLowerCase()) map = safeFileName(name) + '-program.map';
      const args = commandArgs(['--map', map], [file.name, out, name]);
      show($('program-download'), false);
      show($('map-part'), false);
      text($('program-summary'), 'Packing ' + file.name + '\u2026');
      const r = await runFromButton($('program-run'), $('program-summary'), file, 'objpack', args, [file], [out, map]);
      if (!r) return;
      $('view-program').setAttribute('data-status', r.status);
      setConsole($('program-output'), r.stdout + r.stderr);
      text($('program-summary'), commandText('objpack', args) + ': ' +
        (r.status === 0 ? 'the program is made' : 'no program made') + ' (' + statusWord(r.status) + ').');
      if (r.status === 0 && r.files[out]) {
        const p = $('program-download');
        p.replaceChildren(downloadLink(r.files[out], out));
        show(p, true);
        if (r.files[map]) {
          text($('map-heading'), 'The map, ' + map);
          text($('map-output'), decoder.decode(r.files[map]));
          $('map-download').replaceChildren(downloadLink(r.files[map], map));
          show($('map-part'), true);
        }
      }
    },
  };

  const views = { look, repair, rom, pack, program };

  // ---- Tabs ---------------------------------------------------------------

  const TABS = ['look', 'repair', 'rom', 'pack', 'program'];

  function selectTab(name, focus) {
    for (const t of TABS) {
      const tab = $('tab-' + t);
      const selected = t === name;
      tab.setAttribute('aria-selected', String(selected));
      tab.tabIndex = selected ? 0 : -1;
      show($('view-' + t), selected);
      if (selected && focus) tab.focus();
    }
    if (name === 'look') look.run();
  }

  function setUp() {
    for (const t of TABS) {
      const tab = $('tab-' + t);
      tab.addEventListener('click', () => selectTab(t, true));
      tab.addEventListener('keydown', (event) => {
        const at = TABS.indexOf(t);
        let next = null;
        if (event.key === 'ArrowRight') next = TABS[(at + 1) % TABS.length];
        else if (event.key === 'ArrowLeft') next = TABS[(at + TABS.length - 1) % TABS.length];
        else if (event.key === 'Home') next = TABS[0];
        else if (event.key === 'End') next = TABS[TABS.length - 1];
        if (next) {
          event.preventDefault();
          selectTab(next, true);
        }
      });
    }
    $('file-input').addEventListener('change', (event) => {
      const file = event.target.files[0];
      if (file) takeFile(file);
    });
    // A file dropped anywhere on the page.
    const zone = $('drop-zone');
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
      if (event.relatedTarget === null) zone.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('dragging');
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (file) takeFile(file);
    });
    $('all-run').addEventListener('click', () => current && look.extractAll(current));
    $('repair-run').addEventListener('click', () => repair.run());
    $('rom-run').addEventListener('click', () => rom.run());
    $('rom-stop').addEventListener('click', () => rom.running && rom.running.stop());
    $('pack-run').addEventListener('click', () => pack.run());
    for (const id of ['pack-folder', 'pack-name']) {
      $(id).addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && !$('pack-run').disabled) pack.run();
      });
    }
    $('group-files').addEventListener('change', (event) => pack.takeGroupFiles(event.target.files));
    $('group-run').addEventListener('click', () => pack.runGroup());
    $('group-name').addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !$('group-run').disabled) pack.runGroup();
    });
    $('program-run').addEventListener('click', () => program.run());
    $('program-name').addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !$('program-run').disabled) program.run();
    });
    for (const view of Object.values(views)) view.reset();
    document.body.setAttribute('data-ready', 'true');
  }

  setUp();
})();
