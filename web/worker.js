// The worker that runs dorvex for the page, off its main thread. The page's
// build joins it after fflate, the WebAssembly program's runtime
// (createDorvex) and the program itself (kProgram, its bytes in base64)
// into one script, so that nothing is ever fetched. For each image it makes
// a fresh instance of the program, runs the command in its memory on the
// very bytes the page read and handed over, each part copied in once as the
// program reads it (core_run.js, which the build puts ahead of this), hands
// back the messages as they are written, a frame's worth at a time, then the files the run left and
// their zip, the files' bytes copied out once, into the zip. The
// program also tells it what each disk's run found (readDisk, from
// explain.js, which the build puts ahead of this) and hands it the readable
// part of each file that failed: those go to the page as each disk ends,
// and the readable parts into a zip of their own with MISSING.txt.
// It also merges dumps (merge_run.js, put ahead of this too), in an
// instance of its own, each dump's bytes copied in once, and hands back the
// merged image and the report; the page then runs that image as any other.
/* global createDorvex, fflate, kProgram, readDisk, diskOf, isDoubtful, isQuiet, missingText,
   newCounts, countCalls, imageReader, partsOf, runOn, filesOf, zipOut, bytesOfBase64,
   mergeDumps */
'use strict';

// A fixed time for every zip member, so that one image gives one zip.
const kZipTime = new Date(1980, 0, 1, 0, 0, 0);

// The zip holds the files as they are, stored, not deflated: it carries
// them to the user's disk in one piece, and deflating them took longer than
// all the rest of a run (the benchmark's 7.2 MiB of files: 1.2 to 2.1 s in
// Chromium, 0.6 to 0.9 s in Firefox, 1.1 to 1.6 s in WebKit; stored, 0.05
// to 0.2 s).
const kZipLevel = 0;

// The most time, in ms, that a message line waits before it goes to the
// page: a frame.
const kLineEvery = 16;

// Compiled from these bytes, once, as the worker starts (while the user
// picks a file), and instantiated afresh for each image: the runtime then
// fetches nothing (a page's policy would refuse the fetch, and say so on
// the console), and a later image runs the code the engine has already
// optimized.
const program = WebAssembly.compile(bytesOfBase64(kProgram));

// The figures of the run so far, in one call: it is made for every line.
function figuresOf(dorvex) {
  const at = dorvex._dorvex_figures() >> 2;
  const [disks, disksReached, dataDisks, filesWritten, filesFailed] =
    dorvex.HEAP32.subarray(at, at + 5);
  return { disks, disksReached, dataDisks, filesWritten, filesFailed };
}

// The readable parts of the files that failed, and MISSING.txt (in the
// page's language) that names each one's missing ranges and why, and each
// block and file of the disks `doubtful` read from sectors the dump marks;
// their zip too, or null when every file was read whole and none is doubtful.
function salvage(salvaged, doubtful, lang) {
  if (salvaged.length === 0 && doubtful.length === 0) return { salvaged, missing: null, zip: null };
  const missing = new TextEncoder().encode(missingText(salvaged, lang, doubtful));
  const members = { 'MISSING.txt': [missing, { mtime: kZipTime }] };
  for (const part of salvaged) members[part.file.salvage] = [part.bytes, { mtime: kZipTime }];
  return { salvaged, missing, zip: fflate.zipSync(members, { level: kZipLevel }) };
}

// A fresh instance of the program with `options`; rejects when it cannot
// be made.
async function instance(options) {
  const compiled = await program;
  let notMade;
  const failed = new Promise((resolve, reject) => { notMade = reject; });
  return Promise.race([failed, createDorvex({
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(compiled, imports).then((made) => receive(made), notMade);
      return {};
    },
    ...options,
  })]);
}

async function extract(id, name, image, lang) {
  let dorvex = null;
  // How long each phase took, in ms, for the page's benchmark.
  const phases = {};
  let at = performance.now();
  const phase = (name) => { const now = performance.now(); phases[name] = now - at; at = now; };
  // Time spent in the program's calls out, within its run.
  const within = { reads: 0, disks: 0, lines: 0 };
  const timed = (what, call) => (...args) => {
    const start = performance.now();
    try {
      return call(...args);
    } finally {
      within[what] += performance.now() - start;
    }
  };
  const counts = newCounts();
  const reader = imageReader(partsOf(new Uint8Array(image)), counts);
  // Message lines go to the page a frame's worth at a time (the figures as
  // at the last), and always before anything else the worker posts, in
  // their order: a message a line cost the page a frame's style and layout
  // for each, on the thread that must then show the run's end.
  let lines = [];
  let posted = -Infinity;  // the first line goes at once
  const postLines = () => {
    if (lines.length === 0) return;
    self.postMessage({ id, kind: 'lines', lines, figures: figuresOf(dorvex) });
    lines = [];
    posted = performance.now();
  };
  const post = (data, transfer) => {
    postLines();
    self.postMessage(data, transfer);
  };
  const message = (stream) => (line) => {
    counts.calls += 1;
    counts.lines += 1;
    lines.push({ stream, line });
    if (performance.now() - posted >= kLineEvery) postLines();
  };
  // A failed file's readable part comes right after its failure line, and
  // its disk's description once the disk's last line is written.
  let pending = [];
  const salvaged = [];
  const doubtful = [];
  const quiet = [];
  dorvex = await instance({
    readImage: timed('reads', reader.readImage),
    print: timed('lines', message('out')),
    printErr: timed('lines', message('err')),
    onSalvage: (file, pointer, length) => {
      counts.calls += 1;
      counts.bytesOut += length;
      pending.push({ file, bytes: dorvex.HEAPU8.slice(pointer, pointer + length) });
      post({ id, kind: 'salvage', file });
    },
    onDisk: timed('disks', () => {
      counts.calls += 1;
      counts.disks += 1;
      const read = readDisk(dorvex);
      // A disk with nothing to explain goes to the page with the run's end,
      // all such in one message: one for each cost the page more than its
      // reading here.
      if (pending.length === 0 && isQuiet(read)) {
        quiet.push(read);
        return;
      }
      if (pending.length > 0 || isDoubtful(read)) {
        const disk = diskOf(read);
        if (isDoubtful(read)) doubtful.push(disk);
        for (const part of pending) {
          salvaged.push({ disk, file: disk.files[part.file], index: part.file, bytes: part.bytes });
        }
        pending = [];
      }
      post({ id, kind: 'disk', disk: read });
    }),
  });
  reader.attach(dorvex);
  countCalls(dorvex, counts);
  phase('module');
  let status;
  try {
    status = runOn(dorvex, '/image/' + name, image.byteLength);
  } finally {
    postLines();  // the run's last lines, even when it fails
  }
  dorvex.readImage = null;
  // The image's bytes go before the zip is made, at once where the engine
  // can release them (ArrayBuffer.prototype.transfer): left to the garbage
  // collector, they stayed for the zip and the page's work after it.
  image.transfer?.(0);
  image = null;
  phase('run');
  for (const [what, ms] of Object.entries(within)) phases[`run: ${what}`] = ms;
  const { zip, files } = zipOut(filesOf(dorvex), kZipTime, counts);
  phase('zip');
  const saved = salvage(salvaged, doubtful, lang);
  phase('salvage');
  const parts = saved.salvaged.map((part) => ({ position: part.disk.position, index: part.index,
                                                name: part.file.salvage, bytes: part.bytes }));
  // The files are views of the zip: its buffer moves once, with them; so
  // do the tables of the disks with nothing to explain, which nothing here
  // reads again (3.2 MB for the benchmark's image, copied before).
  const tables = quiet.flatMap((read) => [read.pieces.buffer, read.files.buffer,
                                          ...(read.tracks ? [read.tracks.buffer] : [])]);
  post({ id, kind: 'done', status, figures: figuresOf(dorvex),
         files, zip, salvaged: parts, missing: saved.missing,
         salvageZip: saved.zip, quiet, counts, phases },
       [zip.buffer, ...parts.map((part) => part.bytes.buffer), ...tables,
        ...(saved.zip ? [saved.zip.buffer, saved.missing.buffer] : [])]);
}

// Merges `dumps` ({ name, image }, in order of preference) with the
// report's words in `lang`; the merged image's buffer moves to the page.
async function merge(id, dumps, lang) {
  const dorvex = await instance({});
  const views = dumps.map(({ name, image }) => ({ name, bytes: new Uint8Array(image) }));
  // Each dump goes as soon as the module holds its copy, at once where the
  // engine can release it, as an image does when its run ends: kept to the
  // merge's end, the dumps were held twice while it ran, and beside the
  // merged image as it came out (361 MiB for three 51 MB dumps).
  const release = (i) => {
    dumps[i].image.transfer?.(0);
    dumps[i].image = null;
    views[i].bytes = null;
  };
  const merged = mergeDumps(dorvex, views, { language: lang, copied: release });
  self.postMessage({ id, kind: 'merged', ...merged }, merged.image ? [merged.image.buffer] : []);
}

self.onmessage = (event) => {
  const { id, name, image, lang, dumps } = event.data;
  (dumps ? merge(id, dumps, lang) : extract(id, name, image, lang)).catch((error) => {
    self.postMessage({ id, kind: 'failed', reason: String(error?.message ?? error) });
  });
};
