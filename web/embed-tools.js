// Writes the page's tools.js: the worker's script and each tool's script
// (built by emscripten, the .wasm inside) as texts, from which the page makes
// the worker of a run. A page opened from disk may start a worker only from a
// script it made itself (a blob: URL), not from a file beside it.
//
//   node embed-tools.js OUT WORKER_JS TOOL_JS...
'use strict';
const fs = require('fs');
const path = require('path');

const [out, worker, ...tools] = process.argv.slice(2);
let text = '// Made by the build (web/embed-tools.js) from web/worker.js and the tools.\n';
text += 'var KORVO_WORKER = ' + JSON.stringify(fs.readFileSync(worker, 'utf8')) + ';\n';
text += 'var KORVO_TOOLS = {\n';
for (const tool of tools) {
  const name = path.basename(tool, '.js');
  text += '  ' + name + ': ' + JSON.stringify(fs.readFileSync(tool, 'utf8')) + ',\n';
}
text += '};\n';
fs.writeFileSync(out + '.tmp', text);
fs.renameSync(out + '.tmp', out);
