// The page's merge against dorvex-merge: for each case of the merge's own
// tests (merge_reports --write), two damaged copies of the sample, and, from
// the page's test images when given, all the fault images at once (damaged
// dumps of one disk) and the intact image of 64 disks with a damaged copy
// cut short (an image of many parts), the
// WebAssembly build merges the dumps under Node.js as the page's worker
// does (merge_run.js), and must give, byte for byte, the image dorvex-merge
// writes, the JSON it prints with --json, and its report in English and
// Japanese (for a refusal, why, on its standard error, and no image). Each
// dump must cross into the module once and the image, report and words out
// once; the module must print nothing, and its memory must stay within the
// merge's budget (the dumps and 16 MiB) and the 16 MiB it starts with, and
// a fifth more for its growth's steps: never the image whole too.
//   node web/merge_test.mjs MERGE MERGE_REPORTS MODULE SAMPLE [IMAGES]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

import { newCounts } from './core_run.js';
import { mergeDumps } from './merge_run.js';

const [native, reports, modulePath, sample, images] =
  process.argv.slice(2).map((p) => path.resolve(p));
if (!sample) {
  process.stderr.write('usage: node merge_test.mjs MERGE MERGE_REPORTS MODULE SAMPLE [IMAGES]\n');
  process.exit(2);
}
const createDorvex = createRequire(import.meta.url)(modulePath);
// Each module made listens to the process anew.
process.setMaxListeners(0);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvex-merge-test-'));
const cases = path.join(scratch, 'cases');
const made = spawnSync(reports, ['--write', cases]);
if (made.status !== 0) throw new Error(`merge_reports --write: ${made.stderr}`);

// A sector header's status byte for a CRC error in its data.
const kDataCrcError = 0xb0;

// The header of each sector of the disk at `disk` (from 0) of an intact
// image, by track index and record.
function sectorsOf(bytes, disk) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  let at = 0;
  for (let d = 0; d < disk; ++d) at += view.getUint32(at + 0x1c, true);
  const sectors = new Map();
  for (let t = 0; t < 164; ++t) {
    let header = view.getUint32(at + 0x20 + 4 * t, true);
    if (header === 0) continue;
    header += at;
    const count = view.getUint16(header + 4, true);
    for (let s = 0; s < count; ++s) {
      sectors.set(`${t}/${bytes[header + 2]}`, header);
      header += 16 + view.getUint16(header + 14, true);
    }
  }
  return { at, sectors };
}

// Two copies of the sample, each damaged where the other is not, and once
// where both are: a data CRC error, a track lost from the table, a byte
// changed under a good status, and the end cut off.
function damagedSamples() {
  const first = new Uint8Array(fs.readFileSync(sample));
  const second = first.slice();
  const one = sectorsOf(first, 0);
  first[one.sectors.get('1/2') + 8] = kDataCrcError;
  first[one.sectors.get('2/4') + 16 + 100] ^= 0xff;
  first.fill(0, one.at + 0x20 + 4 * 3, one.at + 0x20 + 4 * 4);
  first[one.sectors.get('2/1') + 8] = kDataCrcError;
  second[one.sectors.get('2/1') + 8] = kDataCrcError;
  second[sectorsOf(second, 2).sectors.get('1/3') + 8] = kDataCrcError;
  const dir = path.join(cases, 'sample-damaged');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'sample-damaged-1.d88'), first);
  fs.writeFileSync(path.join(dir, 'sample-damaged-2.d88'), second.subarray(0, second.length - 700));
}
damagedSamples();
if (images) {
  const dir = path.join(cases, 'faults');
  fs.mkdirSync(dir);
  const faults = path.join(images, 'faults');
  for (const name of fs.readdirSync(faults).filter((n) => n.endsWith('.d88'))) {
    fs.copyFileSync(path.join(faults, name), path.join(dir, name));
  }
  const intact = path.join(cases, 'intact');
  fs.mkdirSync(intact);
  const first = new Uint8Array(fs.readFileSync(path.join(images, 'intact.d88')));
  const second = first.subarray(0, first.length - 3_000_000);
  fs.writeFileSync(path.join(intact, 'intact-2.d88'), second);
  for (let disk = 0; disk < 8; ++disk) {
    const header = sectorsOf(first, disk).sectors.get('1/1');
    if (header !== undefined) first[header + 8] = kDataCrcError;
  }
  fs.writeFileSync(path.join(intact, 'intact-1.d88'), first);
}

// dorvex-merge on the dumps in `dir` (their names, in order), in a
// directory of its own, in `locale`: its status, output, error, and the
// image it wrote (its name and bytes; null when none).
function nativeMerge(dir, names, args, locale) {
  const run = fs.mkdtempSync(path.join(scratch, 'run-'));
  for (const name of names) fs.copyFileSync(path.join(dir, name), path.join(run, name));
  const env = { ...process.env, LC_ALL: locale, LC_MESSAGES: '', LANG: locale };
  const result = spawnSync(native, [...args, ...names], { cwd: run, env, maxBuffer: 1 << 28 });
  const written = fs.readdirSync(run).filter((name) => !names.includes(name));
  const image = written.length === 1
    ? { name: written[0], bytes: fs.readFileSync(path.join(run, written[0])) }
    : null;
  fs.rmSync(run, { recursive: true, force: true });
  if (written.length > 1) throw new Error(`dorvex-merge left ${written.join(' ')}`);
  return { status: result.status, out: result.stdout, err: result.stderr, image };
}

const same = (text, bytes) => Buffer.from(text, 'utf8').equals(bytes);

let failed = 0;
const names = fs.readdirSync(cases).sort();
for (const name of names) {
  const dir = path.join(cases, name);
  const files = fs.readdirSync(dir).filter((n) => n.endsWith('.d88')).sort();
  const dumps = files.map((file) => ({ name: file, bytes: new Uint8Array(fs.readFileSync(path.join(dir, file))) }));
  const problems = [];
  const printed = [];
  const dorvex = await createDorvex({ print: (line) => printed.push(line), printErr: (line) => printed.push(line) });
  const json = nativeMerge(dir, files, ['--json'], 'C.UTF-8');
  const counts = newCounts();
  const got = mergeDumps(dorvex, dumps, { language: 'en', counts });
  const refused = json.status === 1;
  if (json.status !== 0 && json.status !== 1) problems.push(`dorvex-merge's status ${json.status}: ${json.err}`);
  if (got.refused !== refused) problems.push(`refused ${got.refused}, dorvex-merge's status ${json.status}`);
  if (!same(got.json, json.out)) problems.push('the JSON differs');
  if (refused) {
    if (got.image !== null || json.image !== null) problems.push('an image of a refused merge');
  } else if (json.image === null || got.image === null) {
    problems.push('no image');
  } else {
    if (got.output !== json.image.name) problems.push(`the image's name ${got.output}, not ${json.image.name}`);
    if (!Buffer.from(got.image).equals(json.image.bytes)) problems.push('the image differs');
  }
  for (const [language, locale] of [['en', 'C.UTF-8'], ['ja', 'ja_JP.UTF-8']]) {
    const words = nativeMerge(dir, files, [], locale);
    const text = language === 'en' ? got.text : mergeDumps(dorvex, dumps, { language }).text;
    if (!same(text, refused ? words.err : words.out)) problems.push(`the report in ${language} differs`);
  }
  const dumpBytes = dumps.reduce((sum, dump) => sum + dump.bytes.length, 0);
  if (counts.bytesIn !== dumpBytes) problems.push(`${counts.bytesIn} bytes in for ${dumpBytes} of dumps`);
  const out = (got.image?.length ?? 0) + Buffer.byteLength(got.json) + Buffer.byteLength(got.text);
  if (counts.bytesOut !== out) problems.push(`${counts.bytesOut} bytes out for ${out}`);
  if (printed.length > 0) problems.push(`the module printed ${printed[0]}`);
  const memory = dorvex.HEAPU8.length;
  const kMiB = 1 << 20;
  if (memory > 1.2 * (dumpBytes + 32 * kMiB)) problems.push(`${memory >> 20} MiB of module memory`);
  const label = `${name}: ${dumps.length} dumps, ` +
    (refused ? 'refused' : `image ${got.image?.length} bytes`) +
    `, module memory ${memory >> 20} MiB`;
  if (problems.length > 0) {
    failed += 1;
    console.error(`DIFFERS   ${label}: ${problems.join('; ')}`);
  } else {
    console.log(`same      ${label}`);
  }
}
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`${names.length - failed} passed, ${failed} failed`);
process.exitCode = failed === 0 && names.length > 0 ? 0 : 1;
