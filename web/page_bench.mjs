// Times the page in each browser engine on one image, beside the native
// program on the same image in the same run: from choosing the file to the
// save link on screen, in a freshly opened page (from disk, as a user opens
// it) each time, each run right after a native run into an empty directory;
// then the same image again in that page, a later image, whose module the
// page has already made once. Prints the medians, the median of each pair
// of runs' ratio, the first map's time after the save link, the page's peak
// memory (the kernel's peak resident size of the process that holds the
// page and its worker, its growth in the first run of a freshly started
// browser and its highest in any run), and where the time went: the
// median of each phase the page and its worker measure (performance.measure,
// "dorvex ..."). The first run, not timed, warms the browser and counts how
// many clicks the page answers while it works (Enter on the focused
// licenses, as often as the driver can, every 100 ms at the most); the
// timed runs are left alone, since each click costs the browser work on a
// machine that may have none to spare.
// Each timed run is also held against the page's own floor, measured right
// after it in another fresh page whose input the page does not hear: the
// file read into an ArrayBuffer as the page reads it, alone, and then the
// program's module made and its run in a worker made as the page makes its
// own, on those bytes, alone (the worker's own "module" and "run" times,
// once it has compiled the program).
// Then the merge, in fewer runs: the three damaged dumps of the merge's
// benchmark (NATIVE's directory's bench/merge_bench --dumps) chosen at
// once in a fresh page, which runs each; once their runs end, dorvex-merge
// (beside NATIVE) merges them natively, then Merge is pressed, timed to the
// frame drawn with the merged image's save link; the memory's peak growth
// above the page at rest just before, to that link and with the merged
// image's run; and the floor as above: the dumps read, and the module made
// and the merge run in a worker (merge_run.js), which also counts the
// crossings. The merged image saved must be dorvex-merge's, byte for byte.
// The targets, printed with "met" or "missed": the page at most 1.5 times
// the native program, the first map at most 50 ms after the save link, the
// memory at most the image's size plus 64 MiB above the page's size at
// rest; the page at most 1.25 times its floor; the merge at most 2 times
// dorvex-merge, its memory at most the dumps' sizes together plus 64 MiB.
// No time fails it: it exits non-zero only when a run goes wrong (the page
// shows other files than the native program wrote, merges another image
// than dorvex-merge, or fails) or a merge's crossings pass their budget
// (merge_run.js's kMergeBudgets), which repeat on any machine.
//   node web/page_bench.mjs HTML NATIVE IMAGE [RUNS] [ENGINE...]
// ENGINE: chromium, firefox or webkit (all three when none is named);
// WebKit needs an X server (DISPLAY), as under xvfb-run.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import { kEngines } from './browsers.mjs';
import { mergeBudgetOf } from './merge_run.js';

const [htmlArg, nativeArg, imageArg, runsArg, ...engineNames] = process.argv.slice(2);
if (!imageArg) {
  process.stderr.write('usage: node page_bench.mjs HTML NATIVE IMAGE [RUNS] [ENGINE...]\n');
  process.exit(2);
}
const [html, native, image] = [htmlArg, nativeArg, imageArg].map((p) => path.resolve(p));
const runs = Math.max(1, Number(runsArg ?? 5));
const kTarget = 1.5;
const kMapTarget = 50;  // ms after the save link
const kMemoryTarget = 64;  // MiB above the image's size
const kClickEvery = 100;  // ms between the driver's clicks, at the most
const kRunLimit = 120000;  // ms: a run that takes longer has gone wrong
const kFloorTarget = 1.25;  // the page against its floor
const kMergeTarget = 2;  // the merge against dorvex-merge's
const kMergeRuns = Math.min(runs, 3);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvex-page-bench-'));
const out = path.join(scratch, 'out');

// The native program into an empty directory; returns seconds and the
// number of files it left.
function runNative() {
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out);
  const start = process.hrtime.bigint();
  const result = spawnSync(native, [image], { cwd: out, stdio: 'ignore' });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0) {
    console.error(`page_bench: ${native} failed (${result.status})`);
    process.exit(2);
  }
  return { seconds, files: fs.readdirSync(out).length };
}

// The merge's dumps, as its benchmark damages them, and dorvex-merge beside
// the native program.
const merger = path.join(path.dirname(native), 'dorvex-merge');
const dumpDir = path.join(scratch, 'dumps');
{
  fs.mkdirSync(dumpDir);
  const made = spawnSync(path.join(path.dirname(native), 'bench', 'merge_bench'),
                         ['--dumps', dumpDir], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (made.status !== 0) {
    console.error(`page_bench: merge_bench --dumps failed (${made.status ?? made.error})`);
    process.exit(2);
  }
}
const dumps = fs.readdirSync(dumpDir).sort().map((name) => path.join(dumpDir, name));
const dumpBytes = dumps.reduce((sum, dump) => sum + fs.statSync(dump).size, 0);
const merged = path.join(scratch, 'merged.d88');

// dorvex-merge on the dumps, in their order; returns seconds and the
// merged image's size and SHA-256.
function runNativeMerge() {
  fs.rmSync(merged, { force: true });
  const start = process.hrtime.bigint();
  const result = spawnSync(merger, ['-o', merged, ...dumps], { cwd: scratch, stdio: 'ignore' });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0) {
    console.error(`page_bench: ${merger} failed (${result.status})`);
    process.exit(2);
  }
  const bytes = fs.readFileSync(merged);
  return { seconds, size: bytes.length, digest: createHash('sha256').update(bytes).digest('hex') };
}

// Put into the page once it has loaded: the time the file is chosen (the
// input's change, seen before the page's own handler), the end of the first
// frame drawn with the save link (`ended` resolves then), and each click on
// the licenses: when it was made and when the page answered it.
const kHooks = `
  const bench = window.dorvexBench = { clicks: [] };
  bench.ended = new Promise((resolve) => {
    window.addEventListener('change', () => { bench.chosen = performance.now(); }, true);
    const observer = new MutationObserver(() => {
      if (!document.querySelector('a.download')) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        bench.shown = performance.now();
        resolve();
      }));
    });
    observer.observe(document.getElementById('runs'), { subtree: true, childList: true });
  });
  document.querySelector('footer summary').addEventListener('click', (event) => {
    bench.clicks.push({ made: event.timeStamp, answered: performance.now() });
  });
  return null;`;

// The image given again to the same page: resolves once the second save
// link is on screen.
const kLater = `
  const bench = window.dorvexBench;
  bench.later = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (document.querySelectorAll('a.download').length < 2) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        bench.laterShown = performance.now();
        resolve();
      }));
    });
    observer.observe(document.getElementById('runs'), { subtree: true, childList: true });
  });
  return null;`;

// The phases the page measured so far, in ms, each name once a run; and
// for the first run, the time from choosing the file to its reading
// ("before") and from the page's last phase to the frame drawn with the
// save link ("frame": style, layout and paint).
const kPhases = `
  const measures = performance.getEntriesByType('measure').filter((e) => e.name.startsWith('dorvex '));
  const phases = measures.map((e) => [e.name.slice(7), e.duration]);
  const { chosen, shown } = window.dorvexBench;
  const read = measures.find((e) => e.name === 'dorvex read');
  const last = measures.find((e) => e.name === 'dorvex shown');
  if (read && last && shown !== undefined && window.dorvexBench.laterShown === undefined) {
    phases.unshift(['before', read.startTime - chosen]);
    phases.push(['frame', shown - (last.startTime + last.duration)]);
  }
  return phases;`;

// What the run's section shows at its end, to tell a run that failed.
const kShown = `
  const section = document.querySelector('section.run');
  return { word: section.querySelector('.word').textContent,
           files: section.querySelectorAll('.files .name').length };`;

// The first disk's map, opened once the save link shows: the time from
// choosing the file to the first frame drawn with it.
const kFirstMap = `
  document.querySelector('details.maps-all').open = true;
  const first = document.querySelector('details.disk-map');
  first.open = true;
  while (!first.querySelector('table.map')) await new Promise((resolve) => setTimeout(resolve));
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  return (performance.now() - window.dorvexBench.chosen) / 1000;`;

// The floor's worker: the page's worker script, its own handler kept for
// an image, and after it a merge timed and counted within the worker (as
// the page's worker merges, with the crossings counted); it says when it
// has compiled the program, so that the floor waits for none of that.
const kFloorWorker = `
  const pageHandler = self.onmessage;
  program.then(() => self.postMessage({ kind: 'ready' }));
  self.onmessage = async (event) => {
    const { dumps, lang } = event.data;
    if (!dumps) return pageHandler(event);
    try {
      const started = performance.now();
      const dorvex = await instance({});
      const made = performance.now();
      const counts = newCounts();
      countCalls(dorvex, counts);
      const result = mergeDumps(dorvex, dumps.map(({ name, image }) => ({ name, bytes: new Uint8Array(image) })),
                                { language: lang, counts });
      self.postMessage({ kind: 'floor', module: made - started, merge: performance.now() - made, counts,
                         size: result.image ? result.image.length : -1 });
    } catch (error) {
      self.postMessage({ kind: 'failed', reason: String(error?.message ?? error) });
    }
  };`;

// Put into a page opened for the floor: its input replaced by a copy that
// the page does not hear, and the floor's worker, made as the page makes
// its own; resolves once that worker has compiled the program.
const kFloorPage = `
  const pick = document.getElementById('pick');
  pick.replaceWith(pick.cloneNode(true));
  const source = document.getElementById('worker-source').textContent + ${JSON.stringify(kFloorWorker)};
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  window.dorvexFloor = { worker };
  await new Promise((resolve) => {
    worker.onmessage = (event) => { if (event.data.kind === 'ready') resolve(); };
  });
  return null;`;

// Reads the files chosen into ArrayBuffers as the page reads them, one
// after another, timed; then hands them to the floor's worker: kFloorImage
// runs the one image as the page's worker runs it, kFloorMerge merges
// them. Each returns the read's ms and what the worker measured.
const kFloorRead = `
  const files = [...document.getElementById('pick').files];
  const started = performance.now();
  const read = [];
  for (const file of files) {
    read.push(await new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(file);
    }));
  }
  const readMs = performance.now() - started;
  const { worker } = window.dorvexFloor;
  const ended = (kind) => new Promise((resolve) => {
    worker.onmessage = (event) => {
      if (event.data.kind === kind || event.data.kind === 'failed') resolve(event.data);
    };
  });`;
const kFloorImage = `${kFloorRead}
  const done = ended('done');
  worker.postMessage({ id: 0, name: files[0].name, image: read[0], lang: 'en' }, [read[0]]);
  const result = await done;
  if (result.kind === 'failed') return { failed: result.reason };
  return { read: readMs, module: result.phases.module, run: result.phases.run,
           status: result.status, files: result.files.length };`;
const kFloorMerge = `${kFloorRead}
  const done = ended('floor');
  worker.postMessage({ dumps: files.map((file, i) => ({ name: file.name, image: read[i] })), lang: 'en' }, read);
  const result = await done;
  if (result.kind === 'failed') return { failed: result.reason };
  return { read: readMs, module: result.module, merge: result.merge, counts: result.counts, size: result.size };`;

// Put into the page before its dumps are chosen: the Blobs it makes, by
// URL, to find the merged image's bytes behind its save link.
const kMergeHooks = `
  const blobs = new Map();
  const make = URL.createObjectURL;
  URL.createObjectURL = (object) => {
    const url = make.call(URL, object);
    blobs.set(url, object);
    return url;
  };
  window.dorvexBench = { blobs };
  return null;`;

// Waits until `count` runs have ended; returns the failure words shown.
const runsEnded = (count) => `
  for (const started = Date.now(); Date.now() - started < ${kRunLimit};
       await new Promise((resolve) => setTimeout(resolve, 20))) {
    const runs = [...document.querySelectorAll('section.run')];
    if (runs.length >= ${count} && runs.every((run) => run.getAttribute('aria-busy') === 'false')) {
      return runs.map((run) => run.querySelector('.word').textContent).filter((word) => word !== '');
    }
  }
  return ['the page did not end its runs'];`;

// Presses Merge; `merged` resolves at the end of the first frame drawn with
// the merged image's save link, or with the merge's failure shown.
const kPressMerge = `
  const bench = window.dorvexBench;
  const offer = document.querySelector('section.merge');
  const result = offer.querySelector('.merge-result');
  bench.merged = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!result.querySelector('a.merge-image, .word')) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        bench.mergeShown = performance.now();
        resolve();
      }));
    });
    observer.observe(result, { subtree: true, childList: true });
  });
  bench.pressed = performance.now();
  offer.querySelector('.merge-button').click();
  return null;`;

// The merge's phases as the page measured them, in ms ("read": the dumps
// read; "worker": handed to the worker, merged there and handed back;
// "shown": the report and the save links made), and "frame": from then to
// the frame drawn with the link.
const kMergePhases = `
  const measures = performance.getEntriesByType('measure').filter((e) => e.name.startsWith('dorvex merge '));
  const phases = measures.map((e) => [e.name.slice(13), e.duration]);
  const shown = measures.find((e) => e.name === 'dorvex merge shown');
  if (shown) phases.push(['frame', window.dorvexBench.mergeShown - (shown.startTime + shown.duration)]);
  return phases;`;

// The merged image behind its save link: its size and SHA-256 (null where
// the engine has no digest for a page opened from disk).
const kMergedImage = `
  const link = document.querySelector('.merge-result a.merge-image');
  if (!link) return null;
  const bytes = await window.dorvexBench.blobs.get(link.href).arrayBuffer();
  const digest = globalThis.crypto?.subtle
    ? [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
        .map((byte) => byte.toString(16).padStart(2, '0')).join('')
    : null;
  return { size: bytes.byteLength, digest };`;

// The processes below `pid`, from /proc.
function processesBelow(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Ended while it was read: not one of the browser's any more.
    }
  }
  return [...parents.keys()].filter((child) => {
    for (let up = parents.get(child); up !== undefined; up = parents.get(up)) {
      if (up === pid) return true;
    }
    return false;
  });
}

// A figure in KiB from /proc/PID/status (VmRSS, VmHWM); null when unknown.
function statusKiB(pid, field) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const match = new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(status);
    return match ? Number(match[1]) : null;
  } catch {
    return null;
  }
}

// The kernel's count of each browser process's peak resident memory,
// started afresh for a run. A process's growth is counted from its size
// when it was first seen before a run (`sizes`, kept from run to run): an
// engine that keeps its process from page to page may keep what an earlier
// run freed, ready for the next. Returns a function that tells, after the
// run, the peak of the process that grew most (the one that holds the page
// and its worker) and its growth, in KiB; null where the kernel cannot tell.
function watchMemory(pid, sizes) {
  const watched = [];
  for (const child of processesBelow(pid)) {
    try {
      fs.writeFileSync(`/proc/${child}/clear_refs`, '5');  // peak := now
    } catch {
      continue;  // no peak of its own to be had: left out
    }
    const resident = statusKiB(child, 'VmRSS');
    if (resident === null) continue;
    if (!sizes.has(child)) sizes.set(child, resident);
    watched.push(child);
  }
  return () => {
    let most = null;
    for (const child of watched) {
      const peak = statusKiB(child, 'VmHWM');
      const growth = peak - sizes.get(child);
      if (peak !== null && (most === null || growth > most.growth)) {
        most = { peak, growth };
      }
    }
    return most;
  };
}

// One run in a fresh page: chooses the image and waits for the save link
// on screen, clicking the licenses meanwhile when `clicking`. Returns the
// seconds, the memory and the clicks made while the page worked.
async function runPage(browser, files, sizes, clicking) {
  await browser.open(pathToFileURL(html).href);
  await browser.evaluate(kHooks);
  const memory = watchMemory(browser.pid, sizes);
  if (clicking) {
    // Enter on the focused summary clicks it, with no wait for the layout
    // to settle.
    await browser.evaluate("document.querySelector('footer summary').focus(); return null;");
    await browser.give(image);
    for (const started = Date.now(); ; await sleep(kClickEvery)) {
      if (await browser.evaluate('return window.dorvexBench.shown !== undefined')) break;
      if (Date.now() - started > kRunLimit) throw new Error('the page did not end its run');
      await browser.press('Enter');
    }
  } else {
    await browser.give(image);
    await browser.evaluate('await window.dorvexBench.ended; return null;');
  }
  const peak = memory();
  const bench = await browser.evaluate(
    'const { chosen, shown, clicks } = window.dorvexBench; return { chosen, shown, clicks };');
  const shown = await browser.evaluate(kShown);
  if (shown.word !== '' || shown.files !== files) {
    throw new Error(`the page's run went wrong: ${shown.files} files, "${shown.word}"`);
  }
  const firstMap = await browser.evaluate(kFirstMap);
  const phases = await browser.evaluate(kPhases);
  // The same image again, in the same page.
  await browser.evaluate(kLater);
  await browser.give(image);
  await browser.evaluate('await window.dorvexBench.later; return null;');
  const later = await browser.evaluate(
    'const { chosen, laterShown } = window.dorvexBench; return (laterShown - chosen) / 1000;');
  const laterPhases = (await browser.evaluate(kPhases))
    .slice(phases.filter(([name]) => name !== 'before' && name !== 'frame').length);
  const during = bench.clicks.filter((click) => click.made >= bench.chosen &&
                                                click.made <= bench.shown);
  const answered = during.filter((click) => click.answered <= bench.shown);
  return {
    seconds: (bench.shown - bench.chosen) / 1000,
    later,
    firstMap,
    phases,
    laterPhases,
    peak,
    clicks: during.length,
    answered: answered.length,
    longestWait: Math.max(0, ...answered.map((click) => click.answered - click.made)),
  };
}

// The page's floor on `chosen` (a file, or the dumps), in a fresh page:
// `script` is kFloorImage or kFloorMerge.
async function runFloor(browser, chosen, script) {
  await browser.open(pathToFileURL(html).href);
  await browser.evaluate(kFloorPage);
  await browser.give(chosen);
  const floor = await browser.evaluate(script);
  if (floor.failed) throw new Error(`the floor's run went wrong: ${floor.failed}`);
  return floor;
}

// One merge in a fresh page: the dumps chosen at once and run; once their
// runs end, dorvex-merge on them, then Merge pressed. Returns both times,
// the memory, and the merged image the page offers.
async function runMerge(browser) {
  await browser.open(pathToFileURL(html).href);
  await browser.evaluate(kMergeHooks);
  await browser.give(dumps);
  const words = await browser.evaluate(runsEnded(dumps.length));
  if (words.length > 0) throw new Error(`the page's run of a dump went wrong: ${words[0]}`);
  const native = runNativeMerge();
  const memory = watchMemory(browser.pid, new Map());
  await browser.evaluate(kPressMerge);
  await browser.evaluate('await window.dorvexBench.merged; return null;');
  const peak = memory();
  const { pressed, mergeShown } = await browser.evaluate(
    'const { pressed, mergeShown } = window.dorvexBench; return { pressed, mergeShown };');
  const phases = await browser.evaluate(kMergePhases);
  const image = await browser.evaluate(kMergedImage);
  if (!image) {
    const word = await browser.evaluate(
      "return document.querySelector('.merge-result .word')?.textContent ?? null;");
    throw new Error(`the page's merge went wrong: ${word}`);
  }
  // The merged image then runs as any other.
  const later = await browser.evaluate(runsEnded(dumps.length + 1));
  if (later.length > 0) throw new Error(`the page's run of the merged image went wrong: ${later[0]}`);
  const peakWithRun = memory();
  if (image.size !== native.size || (image.digest !== null && image.digest !== native.digest)) {
    throw new Error(`the page's merged image is not dorvex-merge's: ${image.size} bytes, ` +
                    `SHA-256 ${image.digest}; dorvex-merge's ${native.size}, ${native.digest}`);
  }
  return { seconds: (mergeShown - pressed) / 1000, native: native.seconds, phases, peak,
           peakWithRun, checked: image.digest !== null };
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const mib = (kib) => (kib / 1024).toFixed(0);
const imageMiB = fs.statSync(image).size / (1 << 20);
const files = runNative().files;  // warms the page cache
console.log(`image ${path.basename(image)}: ${imageMiB.toFixed(1)} MiB, ${files} files ` +
            `left; ${runs} runs in each engine, each right after a native run\n`);
// Each phase's median over `runs` (lists of [name, ms]), in the order met.
function phaseMedians(runs) {
  const all = new Map();
  for (const run of runs) {
    for (const [name, ms] of run) {
      if (!all.has(name)) all.set(name, []);
      all.get(name).push(ms);
    }
  }
  return [...all].map(([name, times]) => `${name} ${median(times).toFixed(0)}`).join(', ');
}

const verdict = (met) => (met ? 'met' : 'missed');
const ms = (seconds) => (seconds * 1e3).toFixed(0);
// The median of `values` (ms) and their range.
const spread = (values) =>
  `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)} to ${Math.max(...values).toFixed(0)})`;
const dumpMiB = dumpBytes / (1 << 20);
let overBudget = false;
console.log(`merge: ${dumps.length} dumps (${dumps.map((d) => path.basename(d)).join(' ')}), ` +
            `${dumpMiB.toFixed(1)} MiB together; ${kMergeRuns} runs in each engine, each ` +
            'right after dorvex-merge\n');
for (const name of engineNames.length > 0 ? engineNames : Object.keys(kEngines)) {
  const browser = await kEngines[name]();
  const nativeTimes = [], pageTimes = [], ratios = [], mapTimes = [], laterTimes = [],
    laterRatios = [], phases = [], laterPhases = [];
  const reads = [], cores = [], floorRatios = [];
  const merges = [], mergeReads = [], mergeCores = [];
  const sizes = new Map();
  let first = null, peak = null;
  try {
    first = await runPage(browser, files, sizes, /* clicking= */ true);
    peak = first.peak;
    for (let i = 0; i < runs; ++i) {
      const n = runNative().seconds;
      const page = await runPage(browser, files, sizes, /* clicking= */ false);
      nativeTimes.push(n);
      pageTimes.push(page.seconds);
      mapTimes.push(page.firstMap - page.seconds);
      ratios.push(page.seconds / n);
      laterTimes.push(page.later);
      laterRatios.push(page.later / n);
      phases.push(page.phases);
      laterPhases.push(page.laterPhases);
      if (page.peak && (!peak || page.peak.peak > peak.peak)) peak = page.peak;
      const floor = await runFloor(browser, image, kFloorImage);
      if (floor.status !== 0 || floor.files !== files) {
        throw new Error(`the floor's run went wrong: status ${floor.status}, ${floor.files} files`);
      }
      reads.push(floor.read);
      cores.push(floor.module + floor.run);
      floorRatios.push(page.seconds * 1e3 / (floor.read + floor.module + floor.run));
    }
    for (let i = 0; i < kMergeRuns; ++i) {
      merges.push(await runMerge(browser));
      const floor = await runFloor(browser, dumps, kFloorMerge);
      const budget = mergeBudgetOf({ dumps: dumps.length, dumpBytes, imageBytes: floor.size });
      for (const what of ['calls', 'bytesIn']) {
        if (floor.counts[what] > budget[what]) {
          console.error(`OVER BUDGET: ${browser.name}'s merge: ${what} ${floor.counts[what]}, ` +
                        `its budget ${budget[what]} (merge_run.js)`);
          overBudget = true;
        }
      }
      floor.budget = budget;
      mergeReads.push(floor);
      mergeCores.push(floor.module + floor.merge);
    }
  } finally {
    await browser.close();
  }
  const ratio = median(ratios);
  const laterRatio = median(laterRatios);
  const mapAfter = median(mapTimes) * 1e3;
  const each = pageTimes.map((t, i) => `${ms(t)}/${ms(nativeTimes[i])}`);
  console.log(`${browser.name} ${browser.version}`);
  console.log(`  native           median ${(median(nativeTimes) * 1e3).toFixed(1)} ms`);
  console.log(`  page             median ${(median(pageTimes) * 1e3).toFixed(1)} ms, ` +
              'from choosing the file to the save link on screen, the first image');
  console.log(`  later image      median ${(median(laterTimes) * 1e3).toFixed(1)} ms, ` +
              'the same image again in the same page');
  console.log(`  first map        median ${mapAfter.toFixed(1)} ms after the save link ` +
              `(target <= ${kMapTarget}): ${verdict(mapAfter <= kMapTarget)}`);
  console.log(`  each run, page/native ms: ${each.join(' ')}`);
  console.log(`  wall time ratio  ${ratio.toFixed(2)} first, ${laterRatio.toFixed(2)} later, ` +
              `medians of the runs' (target <= ${kTarget}, not a gate): ` +
              `${verdict(ratio <= kTarget)}, ${verdict(laterRatio <= kTarget)}`);
  const floorRatio = median(floorRatios);
  console.log(`  floor: read      ${spread(reads)}, the file to an ArrayBuffer as the page reads it, alone`);
  console.log(`  floor: core      ${spread(cores)}, the module made and its run in a worker, ` +
              'on the bytes in memory, alone');
  console.log(`  page / floor     ${floorRatio.toFixed(2)}, median of the runs' (goal <= ${kFloorTarget}, ` +
              `not a gate): ${verdict(floorRatio <= kFloorTarget)}; each run, page/(read + core) ms: ` +
              pageTimes.map((t, i) => `${ms(t)}/${(reads[i] + cores[i]).toFixed(0)}`).join(' '));
  console.log(`  phases, first    ${phaseMedians(phases)} (ms, medians)`);
  console.log(`  phases, later    ${phaseMedians(laterPhases)} (ms, medians)`);
  console.log('  peak memory      ' + (first.peak && peak
    ? `the page's process ${mib(first.peak.growth)} MiB above its size at rest in the ` +
      `first run (target <= ${(imageMiB + kMemoryTarget).toFixed(0)}: ` +
      `${verdict(first.peak.growth / 1024 <= imageMiB + kMemoryTarget)}), to ` +
      `${mib(first.peak.peak)} MiB resident (${mib(peak.peak)} MiB at the most of all runs)`
    : 'not reported'));
  console.log(`  clicks           ${first.answered} of the ${first.clicks} made during the ` +
              `first run answered before its end, the slowest in ` +
              `${first.longestWait.toFixed(0)} ms`);
  // The merge.
  const mergeRatios = merges.map((m) => m.seconds / m.native);
  const mergeFloors = merges.map((m, i) => m.seconds * 1e3 / (mergeReads[i].read + mergeCores[i]));
  const memoryTarget = dumpMiB + kMemoryTarget;
  const grown = merges.filter((m) => m.peak && m.peakWithRun);
  const mostGrowth = (key) => Math.max(...grown.map((m) => m[key].growth));
  const counts = mergeReads[0].counts;
  const within = mergeReads.every((f) => f.counts.calls <= f.budget.calls &&
                                         f.counts.bytesIn <= f.budget.bytesIn);
  console.log(`  merge: native    ${spread(merges.map((m) => m.native * 1e3))}, dorvex-merge -o OUT ` +
              dumps.map((d) => path.basename(d)).join(' '));
  console.log(`  merge: page      ${spread(merges.map((m) => m.seconds * 1e3))}, from pressing ` +
              'Merge to the merged image\'s save link on screen');
  console.log(`  merge: ratio     ${median(mergeRatios).toFixed(2)}, median of the runs' (target <= ` +
              `${kMergeTarget}, not a gate): ${verdict(median(mergeRatios) <= kMergeTarget)}; ` +
              `each run, page/native ms: ${merges.map((m) => `${ms(m.seconds)}/${ms(m.native)}`).join(' ')}`);
  console.log(`  merge: read      ${spread(mergeReads.map((f) => f.read))}, the dumps to ArrayBuffers ` +
              'as the page reads them, alone');
  console.log(`  merge: core      ${spread(mergeCores)}, the module made (` +
              `${median(mergeReads.map((f) => f.module)).toFixed(0)}) and the merge run in a worker, ` +
              'the dumps copied in and the image out, alone');
  console.log(`  merge: /floor    ${median(mergeFloors).toFixed(2)}, median of the runs' (goal <= ` +
              `${kFloorTarget}, not a gate): ${verdict(median(mergeFloors) <= kFloorTarget)}; ` +
              'each run, page/(read + core) ms: ' +
              merges.map((m, i) => `${ms(m.seconds)}/${(mergeReads[i].read + mergeCores[i]).toFixed(0)}`)
                .join(' '));
  console.log(`  merge: phases    ${phaseMedians(merges.map((m) => m.phases))} (ms, medians)`);
  console.log('  merge: memory    ' + (grown.length > 0
    ? `the page's process at the most ${mib(mostGrowth('peak'))} MiB above its size at rest ` +
      `to the save link (target <= ${memoryTarget.toFixed(0)}: ` +
      `${verdict(mostGrowth('peak') / 1024 <= memoryTarget)}), ${mib(mostGrowth('peakWithRun'))} ` +
      'MiB with the merged image\'s run; each run, ' +
      grown.map((m) => `${mib(m.peak.growth)}/${mib(m.peakWithRun.growth)}`).join(' ') + ' MiB'
    : 'not reported'));
  console.log(`  merge: crossings calls ${counts.calls} (budget ${mergeReads[0].budget.calls}), bytes in ` +
              `${counts.bytesIn} (budget ${mergeReads[0].budget.bytesIn}, the dumps once), out ` +
              `${counts.bytesOut} (the image, the report and its words)` +
              `: ${within ? 'within budget' : 'OVER BUDGET'}` +
              (merges.every((m) => m.checked) ? '' : '; the merged image checked by its size alone') +
              '\n');
}
fs.rmSync(scratch, { recursive: true, force: true });
if (overBudget) process.exitCode = 1;
