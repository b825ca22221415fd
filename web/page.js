// The page: takes D88 images dropped on it or picked, reads each, has the
// worker run dorvex on it, one image a run, and shows what the program says
// and writes: under each failure line why it failed, a map of each disk,
// the readable parts of the files that failed, and a look inside any file.
// It decides nothing about images: every message, every file and every
// figure comes from the program, and explain.js (put ahead of this by the
// build) words them. The build puts the maps (disk_map.js), the grid of
// files (file_grid.js) and the saving (save.js) ahead of it too; this keeps
// the runs and joins them. Two or more images chosen at once may also be
// merged as dumps of the same disks, in a worker of the merge's own, in the
// order the user gives them: the program's report is shown under its disks
// (merge_view.js says which line goes where), and the merged image runs as
// any other, its map marking what the merge did. An ES module, inline: the
// page fetches nothing.
/* global directoryNote, fileReason, verdictReason, missingRanges, previewLines, diskOf,
   blockDoubts, doubtfulFiles, showMaps, showOnMap, showFiles, saveFiles, offerJson,
   offerFolder, reportParts, mergeMarks, moved, orderStep, reportName */

const kTexts = {
  ja: {
    title: 'dorvex: D88 イメージからファイルを取り出す',
    lead: 'D88 イメージファイルをここにドロップするか、ボタンで選んでください。' +
          'ファイルはこのコンピューターの中だけで取り出します。どこにも送りません。',
    pick: 'イメージファイルを選ぶ',
    folder: '保存先のフォルダーを選ぶ',
    folderChosen: (name) => `保存先: ${name}`,
    zipNote: '取り出したファイルは、イメージごとに zip ファイルで保存します。',
    progress: (done, all) => `ディスク ${done} / ${all}`,
    reading: '読み込み中',
    waiting: '待機中',
    summary: (s) => `データディスク ${s.dataDisks} 枚、取り出したファイル ${s.filesWritten} 個、失敗したファイル ${s.filesFailed} 個`,
    summaryDoubtful: (count) => `、疑わしいファイル ${count} 個`,
    note: '注意',
    noDisk: 'このファイルには、D88 イメージとして読めるディスクがありません。',
    noDataDisk: 'このイメージには、データディスクがありません。',
    cannotOpen: 'このファイルは開けませんでした。',
    failed: (reason) => `取り出しの途中で問題が起きました: ${reason}`,
    save: (name) => `${name} を保存`,
    saved: (count, folder) => `${count} 個のファイルを ${folder} に保存しました。`,
    name: '名前', size: 'バイト数',
    saveSalvaged: (name) => `読めた部分 ${name} を保存`,
    savedSalvaged: (count, folder) => `読めた部分 ${count} 個と MISSING.txt を ${folder}/salvaged に保存しました。`,
    saveJson: (name) => `${name} を保存（dorvex-probe の JSON）`,
    saveReport: (name) => `疑わしいファイルの一覧 ${name} を保存`,
    savedReport: (folder) => `疑わしいファイルの一覧 MISSING.txt を ${folder}/salvaged に保存しました。`,
    maps: (count) => `ディスクの地図（${count} 枚）`,
    mapLabel: (position) => `ディスク ${position} 枚目の地図`,
    mapHelp: '横がシリンダー、縦がヘッドとセクター番号です。矢印キーで動かすと、そこが何かをここに表示します。' +
             'Enter でそのファイルを選びます。',
    legend: [['file', 'ファイルのセクター（色はファイルごと）'], ['bad', '読めなかったセクター'],
             ['sys', 'ディレクトリと識別ブロック'], ['absent', '読めないトラック'],
             ['chosen', '選んだファイル']],
    legendDoubt: ['doubt', '読めたが、ダンプが不良と記録したセクター（バイトが正しくないかもしれません）'],
    otherRecords: '他',
    showOnMap: '地図で見る',
    part: '読めた部分', missingBytes: '欠けたバイト数', from: '元のファイル',
    fromFile: (position, name) => `ディスク ${position} 枚目の ${name}`,
    look: (name) => `${name} の中身`,
    lookShown: (shown, all) => `${all} バイトのうち先頭 ${shown} バイト`,
    lookGaps: (ranges) => `欠けたところ（0 で埋めてあり、「··」で表示）: ${ranges}`,
    lookMore: '続きを 4 KiB 表示',
    mergeTitle: (names) => `${names.join('、')} を同じディスクのダンプとして合成する`,
    mergeLead: 'これらのイメージが同じディスクを何度かダンプしたものなら、セクターごとに最良のコピーを集めて ' +
               '1 つのイメージにできます。上にあるダンプほど優先します。Alt+↑／↓、「上へ」「下へ」のボタン、' +
               'またはドラッグで並べ替えてから「合成する」を押してください。',
    mergeOrder: '優先する順のダンプ',
    up: '上へ', down: '下へ',
    moveUp: (name) => `${name} を上へ`, moveDown: (name) => `${name} を下へ`,
    placed: (name, place, count) => `${name}: ${count} 個のうち ${place} 番目`,
    mergeButton: '合成する',
    merging: '合成中',
    mergeRefused: '同じディスクのダンプではないので、合成しませんでした。何も作っていません。',
    mergeSectors: (count) => `修復・追加・不良のまま・食い違いのセクター（${count} 個）`,
    mergeFiles: (position) => `ディスク ${position} 枚目のファイル: 各ダンプと合成したイメージで`,
    saveMerged: (name) => `合成したイメージ ${name} を保存`,
    saveMergeJson: (name) => `合成の報告 ${name} を保存（dorvex-merge --json の JSON）`,
    mergedCell: '合成',
    legendMerge: {
      repaired: '合成で修復したセクター（どのダンプから採ったかはセルに表示）',
      added: '合成で追加したセクター（基のダンプになかったもの）',
      'still-bad': '合成しても不良のままのセクター',
      contested: '良好なコピーの内容がダンプ間で食い違ったセクター',
    },
  },
  en: {
    title: 'dorvex: take the files out of D88 images',
    lead: 'Drop D88 image files here, or pick them with the button. ' +
          'Everything happens on this computer; nothing is sent anywhere.',
    pick: 'Pick image files',
    folder: 'Choose a folder to save into',
    folderChosen: (name) => `Saving into: ${name}`,
    zipNote: 'The files of each image are saved as one zip file.',
    progress: (done, all) => `disk ${done} of ${all}`,
    reading: 'reading',
    waiting: 'waiting',
    summary: (s) => `${s.dataDisks} data disks, ${s.filesWritten} files taken out, ${s.filesFailed} files failed`,
    summaryDoubtful: (count) => `, ${count} files doubtful`,
    note: 'note',
    noDisk: 'This file holds no disk that can be read as a D88 image.',
    noDataDisk: 'This image holds no data disk.',
    cannotOpen: 'This file could not be opened.',
    failed: (reason) => `Something went wrong while extracting: ${reason}`,
    save: (name) => `Save ${name}`,
    saved: (count, folder) => `Saved ${count} files into ${folder}.`,
    name: 'name', size: 'bytes',
    saveSalvaged: (name) => `Save the readable parts, ${name}`,
    savedSalvaged: (count, folder) => `Saved ${count} readable parts and MISSING.txt into ${folder}/salvaged.`,
    saveJson: (name) => `Save ${name} (the JSON of dorvex-probe)`,
    saveReport: (name) => `Save the list of doubtful files, ${name}`,
    savedReport: (folder) => `Saved the list of doubtful files, MISSING.txt, into ${folder}/salvaged.`,
    maps: (count) => `Maps of the disks (${count})`,
    mapLabel: (position) => `map of disk ${position}`,
    mapHelp: 'Across: cylinders; down: heads and sector numbers. Move with the arrow keys to hear what is ' +
             'there, here; Enter chooses its file.',
    legend: [['file', 'a file\'s sector (a colour for each file)'], ['bad', 'a sector not read'],
             ['sys', 'the directory and the identification block'], ['absent', 'a track that cannot be read'],
             ['chosen', 'the chosen file']],
    legendDoubt: ['doubt', 'a sector read, but recorded as bad by the dump (its bytes may be wrong)'],
    otherRecords: 'other',
    showOnMap: 'show on the map',
    part: 'readable part', missingBytes: 'bytes missing', from: 'of the file',
    fromFile: (position, name) => `${name} of disk ${position}`,
    look: (name) => `Inside ${name}`,
    lookShown: (shown, all) => `the first ${shown} of ${all} bytes`,
    lookGaps: (ranges) => `missing (zeros, shown as "··"): ${ranges}`,
    lookMore: 'Show 4 KiB more',
    mergeTitle: (names) => `Merge ${names.join(', ')} as dumps of the same disks`,
    mergeLead: 'If these images are dumps of the same disks, the best copy of every sector can be ' +
               'gathered into one image. A dump higher in the list is preferred: order them with ' +
               'Alt+Up and Alt+Down, the "up" and "down" buttons or by dragging, then press "Merge".',
    mergeOrder: 'the dumps, in order of preference',
    up: 'up', down: 'down',
    moveUp: (name) => `Move ${name} up`, moveDown: (name) => `Move ${name} down`,
    placed: (name, place, count) => `${name}: ${place} of ${count}`,
    mergeButton: 'Merge',
    merging: 'merging',
    mergeRefused: 'Not merged: these are not dumps of the same disks. Nothing was made.',
    mergeSectors: (count) => `Sectors repaired, added, still bad or contested (${count})`,
    mergeFiles: (position) => `the files of disk ${position}, in each dump and in the merged image`,
    saveMerged: (name) => `Save the merged image, ${name}`,
    saveMergeJson: (name) => `Save the merge's report, ${name} (the JSON of dorvex-merge --json)`,
    mergedCell: 'merge',
    legendMerge: {
      repaired: 'a sector the merge repaired (the cell says from which dump)',
      added: 'a sector the merge added (its base dump lacked it)',
      'still-bad': 'a sector still bad after the merge',
      contested: 'a sector whose good copies differ between the dumps',
    },
  },
};

// Japanese unless the browser prefers English to it.
function chooseLanguage() {
  for (const language of navigator.languages || [navigator.language]) {
    if (language.startsWith('ja')) return 'ja';
    if (language.startsWith('en')) return 'en';
  }
  return 'ja';
}
const lang = chooseLanguage();
const text = kTexts[lang];
document.documentElement.lang = lang;

const $ = (selector) => document.querySelector(selector);
const make = (tag, className, content) => {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (content !== undefined) element.textContent = content;
  return element;
};

document.title = text.title;
$('#title').textContent = text.title;
$('#lead').textContent = text.lead;
$('#zip-note').textContent = text.zipNote;

// The file input stays hidden; a real button opens its picker, so that Tab
// reaches it and Enter or Space opens it in every browser.
const picker = $('#pick');
const pickButton = $('#pick-button');
pickButton.textContent = text.pick;
picker.setAttribute('aria-label', text.pick);
pickButton.addEventListener('click', () => picker.click());

offerFolder();

const workerScript = URL.createObjectURL(
    new Blob([$('#worker-source').textContent], { type: 'text/javascript' }));
// The images' runs share one worker, whose program the engine has optimized
// after the first; each merge has a worker of its own (mergeInWorker).
const worker = new Worker(workerScript);
let nextId = 0;
let queue = Promise.resolve();

// One section of the page for one image, filled in as its run goes; busy
// until the run ends.
function addRun(name) {
  const section = make('section', 'run');
  section.setAttribute('aria-busy', 'true');
  const heading = make('h2', '', name);
  heading.id = `run-${nextId}-name`;
  section.setAttribute('aria-labelledby', heading.id);
  const progress = make('p', 'progress', text.waiting);
  progress.setAttribute('role', 'status');
  const messages = make('pre', 'messages');
  const summary = make('p', 'summary');
  const word = make('p', 'word');
  const save = make('p', 'save');
  const maps = make('div', 'maps');
  const fileGrid = make('div', 'files');
  fileGrid.setAttribute('role', 'grid');
  const parts = make('table', 'salvaged');
  const look = make('section', 'look');
  look.hidden = true;
  section.append(heading, progress, messages, summary, word, save, maps, parts, look);
  $('#runs').append(section);
  return { section, progress, messages, summary, word, save, maps, fileGrid, parts, look,
           disks: [], failures: [], mapOf: new Map(), chosen: [] };
}

function showLine(run, stream, line) {
  run.messages.append(make('span', stream === 'err' ? 'err' : 'out', line + '\n'));
}

// A line of the page's own under a message line (or at the end): why, and
// where the map shows it.
function addWhy(run, after, words, position, file) {
  const line = make('span', 'why', words);
  if (position !== undefined) {
    const button = make('button', 'link', text.showOnMap);
    button.type = 'button';
    button.addEventListener('click', () => showOnMap(run, position, file, true));
    line.append(' ', button);
  }
  line.append('\n');
  if (after) after.after(line);
  else run.messages.append(line);
}

// A disk's run has ended: the reason under each of its failure lines (noted
// as each came), under its verdict's line, and for a directory not read.
function showDisk(run, disk) {
  run.disks.push(disk);
  for (const { file, line } of run.failures) {
    addWhy(run, line, fileReason(disk, disk.files[file], lang), disk.position, file);
  }
  run.failures = [];
  const why = verdictReason(disk, lang);
  if (why) addWhy(run, run.messages.lastElementChild, why, disk.position);
  const note = directoryNote(disk, lang);
  if (note) addWhy(run, null, note, disk.position);
  for (const line of blockDoubts(disk, lang)) addWhy(run, null, line, disk.position);
}

function fileButton(words, choose) {
  const button = make('button', 'link', words);
  button.type = 'button';
  button.addEventListener('click', choose);
  return button;
}

function headRow(...names) {
  const head = make('tr');
  for (const name of names) {
    const cell = make('th', '', name);
    cell.scope = 'col';
    head.append(cell);
  }
  return head;
}

// The readable parts of the files that failed, with how much is missing.
function showSalvaged(run, salvaged) {
  if (salvaged.length === 0) return;
  run.parts.append(headRow(text.part, text.size, text.missingBytes, text.from));
  for (const part of salvaged) {
    const disk = run.disks.find((d) => d.position === part.position);
    const file = disk.files[part.index];
    const gaps = missingRanges(disk, file);
    const row = make('tr');
    const name = make('td', 'name');
    name.append(fileButton(part.name, () => {
      lookInside(run, part.name, part.bytes, gaps);
      showOnMap(run, part.position, part.index, false);
    }));
    const lost = gaps.reduce((sum, gap) => sum + gap.to - gap.from, 0);
    row.append(name, make('td', 'size', String(part.bytes.length)),
               make('td', 'size', String(lost)),
               make('td', '', text.fromFile(part.position, file.name)));
    run.parts.append(row);
  }
}

// A look inside a file: offset, hex and Shift_JIS text, 4 KiB at a time,
// its missing ranges marked.
const kLookStep = 4096;
const sjis = new TextDecoder('shift_jis');
const decodeSjis = (bytes) => sjis.decode(bytes);
function lookInside(run, name, bytes, gaps) {
  const look = run.look;
  look.replaceChildren();
  look.hidden = false;
  const heading = make('h3', '', text.look(name));
  heading.id = `${run.section.getAttribute('aria-labelledby')}-look`;
  look.setAttribute('aria-labelledby', heading.id);
  const shown = make('p', 'look-shown');
  look.append(heading, shown);
  if (gaps.length > 0) {
    const words = gaps.map((gap) => `${gap.from}–${gap.to - 1}`).join(', ');
    look.append(make('p', 'look-gaps', text.lookGaps(words)));
  }
  const view = make('pre', 'hex');
  view.tabIndex = 0;
  view.setAttribute('aria-label', text.look(name));
  const more = make('button', 'button', text.lookMore);
  more.type = 'button';
  look.append(view, more);
  let end = 0;
  const grow = () => {
    const to = Math.min(bytes.length, end + kLookStep);
    const lines = document.createDocumentFragment();
    for (const line of previewLines(bytes, end, to, gaps, decodeSjis)) {
      lines.append(line.offset + '  ');
      for (const piece of line.hex) lines.append(piece.gap ? make('span', 'gap', piece.text) : piece.text);
      lines.append(' '.repeat(line.pad * 3 + 2));
      for (const piece of line.text) lines.append(piece.gap ? make('span', 'gap', piece.text) : piece.text);
      lines.append('\n');
    }
    view.append(lines);
    end = to;
    shown.textContent = text.lookShown(end, bytes.length);
    more.hidden = end >= bytes.length;
  };
  more.addEventListener('click', grow);
  grow();
}

async function finish(run, name, result) {
  const figures = result.figures;
  run.progress.textContent = text.progress(figures.disks, figures.disks);
  const doubtful = run.disks.reduce((sum, disk) => sum + doubtfulFiles(disk).length, 0);
  run.summary.textContent = text.summary(figures) + (doubtful > 0 ? text.summaryDoubtful(doubtful) : '');
  if (result.status !== 0) {
    run.word.textContent = text.cannotOpen;
  } else if (figures.disks === 0) {
    run.word.textContent = text.noDisk;
  } else if (figures.dataDisks === 0) {
    run.word.textContent = text.noDataDisk;
  }
  run.files = result.files;
  run.salvagedParts = result.salvaged;
  let at = performance.now();
  if (run.disks.length > 0) showMaps(run);
  at = measured('maps', at);
  if (result.files.length > 0) showFiles(run, result.files);
  at = measured('files', at);
  showSalvaged(run, result.salvaged);
  if (result.files.length > 0 || result.salvageZip) await saveFiles(run, name, result);
  if (result.status === 0) offerJson(run, name);
  measured('save', at);
}

// Marks the phase `name` of a run as lasting from `start` until now, for
// anyone who times the page (its benchmark); returns now.
function measured(name, start, end = performance.now()) {
  performance.measure(`dorvex ${name}`, { start, end });
  return end;
}

// Hands the image's bytes over to the worker (moved, not copied) and shows
// each message line as it comes (a frame's worth at a time); resolves with
// the run's end.
function runInWorker(run, id, name, image) {
  return new Promise((resolve, reject) => {
    const onMessage = (event) => {
      const data = event.data;
      if (data.id !== id) return;
      if (data.kind === 'lines') {
        for (const { stream, line } of data.lines) showLine(run, stream, line);
        run.progress.textContent =
            text.progress(data.figures.disksReached, data.figures.disks);
        return;
      }
      // Right after a failure line: its file, whose reason comes with the
      // disk's description.
      if (data.kind === 'salvage') {
        run.failures.push({ file: data.file, line: run.messages.lastElementChild });
        return;
      }
      if (data.kind === 'disk') {
        showDisk(run, diskOf(data.disk));
        return;
      }
      stop();
      if (data.kind !== 'done') {
        reject(new Error(data.reason));
        return;
      }
      // The disks with nothing to explain, each in its place among the rest.
      for (const read of data.quiet) run.disks.push(diskOf(read));
      run.disks.sort((a, b) => a.position - b.position);
      resolve(data);
    };
    const onError = (event) => {
      stop();
      reject(new Error(event.message));
    };
    const stop = () => {
      worker.removeEventListener('message', onMessage);
      worker.removeEventListener('error', onError);
    };
    worker.addEventListener('message', onMessage);
    worker.addEventListener('error', onError);
    worker.postMessage({ id, name, image, lang }, [image]);
  });
}

// The bytes of `file`, through a FileReader: Firefox reads a large file
// that way in half the time that file.arrayBuffer() takes (50.8 MiB: 0.43 s
// against 0.85 s), and the other engines as fast.
function readBytes(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

// Reads the image here, on the page, whose reading every browser allows (a
// worker of a page opened from disk may not read the file in WebKit), and
// runs it to its end. Whatever fails is shown in the image's section.
// `source` is a chosen file, or a merged image ({ name, bytes }).
async function runImage(run, id, source) {
  try {
    run.progress.textContent = text.reading;
    const started = performance.now();
    const image = source instanceof Blob ? await readBytes(source) : source.bytes;
    run.size = image.byteLength;  // before its bytes move to the worker
    const read = measured('read', started);
    const result = await runInWorker(run, id, source.name, image);
    const ran = measured('worker', read);
    // The worker's own phases, as it timed them, laid end to end.
    let at = read;
    // (Those within the run, "run: ...", are parts of it, not laid after it.)
    for (const [phase, ms] of Object.entries(result.phases)) {
      if (phase.startsWith('run: ')) measured(`worker ${phase}`, at - ms, at);
      else at = measured(`worker ${phase}`, at, at + ms);
    }
    await finish(run, source.name, result);
    measured('shown', ran);
  } catch (error) {
    run.word.textContent = text.failed(String(error?.message ?? error));
  } finally {
    run.section.setAttribute('aria-busy', 'false');
  }
}

// Queues one image: one image is read and run at a time. `merge`, for a
// merged image, holds what its map marks.
function extract(source, merge = null) {
  const run = addRun(source.name);
  run.merge = merge;
  const id = nextId++;
  queue = queue.then(() => runImage(run, id, source));
}

// Hands the dumps' bytes over to `worker`, one made for the merge (moved,
// not copied), in order of preference; resolves with the merge's result
// (merge_run.js's). The worker ends with the merge: the memory that held
// every dump goes with it at once, before the merged image's own run, not
// whenever the engine gets to collect it.
function mergeInWorker(worker, id, dumps) {
  return new Promise((resolve, reject) => {
    const onMessage = (event) => {
      if (event.data.id !== id) return;
      stop();
      if (event.data.kind === 'merged') resolve(event.data);
      else reject(new Error(event.data.reason));
    };
    const onError = (event) => {
      stop();
      reject(new Error(event.message));
    };
    const stop = () => worker.terminate();
    worker.addEventListener('message', onMessage);
    worker.addEventListener('error', onError);
    worker.postMessage({ id, dumps, lang }, dumps.map((dump) => dump.image));
  });
}

// About how tall a disk's block of the merge's report is, in rem, before
// the browser lays it out: its head line, its sectors' closed section and a
// line a file.
const mergeDiskRem = (disk) =>
  2.5 + (disk.sectors.length + disk.origins.length > 0 ? 1.5 : 0) + 1.35 * disk.files.length;

// A list of the report's lines, each as the program words it.
function reportLines(className, lines) {
  const list = make('ul', className);
  for (const line of lines) list.append(make('li', 'merge-line', line));
  return list;
}

// The merge's report under `into`, a disk at a time: its head line, its
// sectors' lines in a section that opens on request, its files' lines. Each
// disk is a block the browser lays out only near the screen
// (content-visibility: auto), as the file grid's are: laid out at once, the
// benchmark's 8,128 file lines took the frame with the save link 1.3 to
// 1.9 s in Chromium. Returns what the merged image's map marks (null when
// refused).
function showMergeReport(into, merged) {
  const report = JSON.parse(merged.json);
  if (merged.refused) {
    into.append(make('p', 'word', text.mergeRefused),
                reportLines('merge-refusal', merged.text.replace(/\n$/, '').split('\n')));
    return null;
  }
  const parts = reportParts(report, merged.text);
  if (!parts) {
    into.append(make('pre', 'merge-line', merged.text.replace(/\n$/, '')));
  } else {
    into.append(make('p', 'merge-line merge-head', parts.head));
    for (const disk of parts.disks) {
      const block = make('div', 'merge-disk');
      // Its height until first laid out, near enough for the scroll bar.
      block.style.containIntrinsicSize = `auto ${mergeDiskRem(disk).toFixed(1)}rem`;
      block.append(make('p', 'merge-line merge-disk-head', disk.head));
      if (disk.sectors.length + disk.origins.length > 0) {
        const details = make('details', 'merge-sectors');
        details.append(make('summary', '', text.mergeSectors(disk.sectors.length)),
                       reportLines('', [...disk.sectors, ...disk.origins]));
        block.append(details);
      }
      if (disk.files.length > 0) {
        const files = reportLines('merge-files', disk.files);
        files.setAttribute('aria-label', text.mergeFiles(disk.position));
        block.append(files);
      }
      into.append(block);
    }
  }
  const save = make('p', 'save');
  const image = make('a', 'merge-image', text.saveMerged(merged.output));
  image.href = URL.createObjectURL(new Blob([merged.image], { type: 'application/octet-stream' }));
  image.download = merged.output;
  const json = make('a', 'merge-json', text.saveMergeJson(reportName(merged.output)));
  json.href = URL.createObjectURL(new Blob([merged.json], { type: 'application/json' }));
  json.download = reportName(merged.output);
  save.append(image, ' ', json);
  into.append(save);
  return { marks: mergeMarks(report, parts) };
}

// Merges `files` in this order: reads them, merges them in a worker of its own,
// shows the report in `offer`, then runs the merged image.
async function mergeFiles(offer, id, files) {
  // Made first, to compile the program while the dumps are read.
  const worker = new Worker(workerScript);
  try {
    const started = performance.now();
    const dumps = [];
    for (const file of files) dumps.push({ name: file.name, image: await readBytes(file) });
    const read = measured('merge read', started);
    const merged = await mergeInWorker(worker, id, dumps);
    const ran = measured('merge worker', read);
    const merge = showMergeReport(offer.result, merged);
    measured('merge shown', ran);
    offer.status.textContent = '';
    // The merged image's buffer moves to the worker; its link keeps a copy.
    if (merge) extract({ name: merged.output, bytes: merged.image.buffer }, merge);
  } catch (error) {
    offer.status.textContent = '';
    offer.result.append(make('p', 'word', text.failed(String(error?.message ?? error))));
  } finally {
    worker.terminate();
    offer.section.setAttribute('aria-busy', 'false');
    offer.button.disabled = false;
  }
}

// Two or more images chosen at once: beside their runs, an offer to merge
// them, first chosen first; the list is ordered by Alt+ArrowUp and
// Alt+ArrowDown on an item, by its buttons or by dragging it.
let nextOffer = 0;
function offerMerge(files) {
  const section = make('section', 'merge');
  section.setAttribute('aria-busy', 'false');
  const heading = make('h2', '', text.mergeTitle(files.map((file) => file.name)));
  heading.id = `merge-${nextOffer++}`;
  section.setAttribute('aria-labelledby', heading.id);
  const list = make('ol', 'merge-order');
  list.setAttribute('aria-label', text.mergeOrder);
  const status = make('p', 'merge-status');
  status.setAttribute('role', 'status');
  const button = make('button', 'button merge-button', text.mergeButton);
  button.type = 'button';
  const result = make('div', 'merge-result');
  section.append(heading, make('p', 'merge-lead', text.mergeLead), list, status, button, result);
  const offer = { section, status, button, result };
  let order = [...files];
  let dragged = null;
  // Moves the item at `from` by `step`, and the focus with it (to the same
  // control where it can still be used).
  const move = (from, step, control) => {
    const next = moved(order, from, step);
    if (!next) return;
    order = next;
    draw();
    const item = list.children[from + step];
    const same = control ? item.querySelector(`button.${control}`) : null;
    (same && !same.disabled ? same : item).focus();
    status.textContent = text.placed(order[from + step].name, from + step + 1, order.length);
  };
  const draw = () => {
    list.replaceChildren(...order.map((file, i) => {
      const item = make('li', 'dump');
      item.tabIndex = 0;
      item.draggable = true;
      const up = make('button', 'link up', text.up);
      up.type = 'button';
      up.setAttribute('aria-label', text.moveUp(file.name));
      up.disabled = i === 0;
      up.addEventListener('click', () => move(i, -1, 'up'));
      const down = make('button', 'link down', text.down);
      down.type = 'button';
      down.setAttribute('aria-label', text.moveDown(file.name));
      down.disabled = i === order.length - 1;
      down.addEventListener('click', () => move(i, 1, 'down'));
      item.append(make('span', 'dump-name', file.name), ' ', up, ' ', down);
      item.addEventListener('keydown', (event) => {
        const step = orderStep(event);
        if (step === 0) return;
        event.preventDefault();
        move(i, step, event.target === item ? null : event.target.classList[1]);
      });
      item.addEventListener('dragstart', (event) => {
        dragged = i;
        event.dataTransfer.effectAllowed = 'move';
        event.dataTransfer.setData('text/plain', file.name);
      });
      item.addEventListener('dragend', () => { dragged = null; });
      item.addEventListener('dragover', (event) => {
        if (dragged !== null) event.preventDefault();
      });
      item.addEventListener('drop', (event) => {
        if (dragged === null) return;
        event.preventDefault();
        const from = dragged;
        dragged = null;
        if (from !== i) move(from, i - from, null);
      });
      return item;
    }));
  };
  draw();
  button.addEventListener('click', () => {
    button.disabled = true;
    section.setAttribute('aria-busy', 'true');
    result.replaceChildren();
    status.textContent = text.merging;
    const chosen = order.slice();
    const id = nextId++;
    queue = queue.then(() => mergeFiles(offer, id, chosen));
  });
  $('#runs').append(section);
}

// The images chosen at once: each runs; two or more may also be merged.
function choose(files) {
  const chosen = [...files];
  for (const file of chosen) extract(file);
  if (chosen.length >= 2) offerMerge(chosen);
}

picker.addEventListener('change', () => {
  choose(picker.files);
  picker.value = '';
});
const zone = document.body;
zone.addEventListener('dragover', (event) => {
  event.preventDefault();
  zone.classList.add('dragging');
});
zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
zone.addEventListener('drop', (event) => {
  event.preventDefault();
  zone.classList.remove('dragging');
  choose(event.dataTransfer.files);
});
