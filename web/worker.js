// Runs one console tool, once, in this worker. The page makes the worker's
// script from a tool's script (which defines create_<tool>) followed by this
// one, and posts one message:
//
//   { factory: 'create_varget', args: ['-v', 'hello.92p'],
//     files: [{ name: 'hello.92p', bytes: Uint8Array }], outputs: ['x.92p'] }
//
// The files are put in the tool's in-memory file system, in the folder the
// tool starts in; main runs with the arguments. The worker answers with
// { progress: 'Decoding ti92.dmp to ti92.rom...524288/1048576' } for each
// progress row of DUMPDEC, then once with
//
//   { status, stdout: Uint8Array, stderr: Uint8Array,
//     files: { name: Uint8Array }, error }
//
// where `files` holds every asked-for output that exists after the run, the
// input files as the run left them included, and `error` is set only when
// the tool could not be run at all.
'use strict';

self.onmessage = async (event) => {
  const job = event.data;
  const stdout = [];
  const stderr = [];
  try {
    const tool = await self[job.factory]({
      stdout: (byte) => byte !== null && stdout.push(byte),
      stderr: (byte) => byte !== null && stderr.push(byte),
      onProgress: (text) => self.postMessage({ progress: text }),
    });
    const FS = tool.FS;
    FS.mkdir('/run');
    FS.chdir('/run');
    for (const file of job.files) FS.writeFile(file.name, file.bytes);
    const status = tool.callMain(job.args);
    const files = {};
    for (const name of job.outputs) {
      const found = FS.analyzePath(name);
      if (found.exists && !FS.isDir(found.object.mode)) files[name] = FS.readFile(name);
    }
    self.postMessage({
      status,
      stdout: Uint8Array.from(stdout),
      stderr: Uint8Array.from(stderr),
      files,
    });
  } catch (error) {
    self.postMessage({ status: null, error: String(error && error.stack ? error.stack : error) });
  }
};
