// The maps of a run's disks and their keyboard: one closed section a disk,
// its grid drawn when first opened, a file chosen on it marked and looked
// into; on a merged image's map, the sectors the merge rescued or could
// not, marked. The page's build puts it, without its `import`s and
// `export`s, after explain.js and merge_view.js and ahead of the page's
// script, whose `make`, `text`, `lang` and `lookInside` it calls once the
// page runs.
/* global make, text, lang, lookInside */
import { blockDoubts, cellWords, diskHeadLine, diskSummary, doubtfulFiles } from './explain.js';
import { kCylinders, mapLayout, missingRanges, pieceOf } from './explain.js';
import { cellMarks, kMergeKinds } from './merge_view.js';
import { writers } from './file_grid.js';

// Whether a disk's map starts open: something on it is wrong or doubtful.
export function mapOpensAlone(disk, language) {
  const failed = disk.files.filter((f) => f.failed >= 0).length;
  return failed > 0 || disk.verdict !== 'data-disk' || !disk.directoryRead ||
         doubtfulFiles(disk).length > 0 || blockDoubts(disk, language).length > 0;
}

// The maps: one closed section a disk, drawn when first opened, so that a
// run of 64 disks costs 64 lines until one is looked at. Disks with
// something wrong start open.
export function showMaps(run) {
  const outer = make('details', 'maps-all');
  outer.append(make('summary', '', text.maps(run.disks.length)));
  let troubled = false;
  for (const disk of run.disks) {
    const trouble = mapOpensAlone(disk, lang);
    troubled ||= trouble;
    const details = make('details', 'disk-map');
    details.append(make('summary', '', diskHeadLine(disk, lang)));
    const map = { disk, details, drawn: false };
    run.mapOf.set(disk.position, map);
    details.addEventListener('toggle', () => {
      if (details.open && !map.drawn) drawMap(run, map);
    });
    outer.append(details);
    if (trouble) {
      details.open = true;
      drawMap(run, map);
    }
  }
  outer.open = troubled;
  run.maps.append(outer);
}

// The classes of the cell of `pieces` (indices of the disk's pieces) on
// track `track`: whose piece it is (a file's colour, or the directory and
// identification block), and whether the track cannot be read, a piece was
// not read, or a piece was read from a sector the dump marks.
const kPalette = 8;
export function cellKinds(disk, track, pieces) {
  const kinds = [];
  if (disk.tracks && disk.tracks[track] !== 0) kinds.push('absent');
  if (pieces.length > 0) {
    const held = pieces.map((k) => pieceOf(disk, k));
    kinds.push(held[0].role === 'file' ? `file f${held[0].file % kPalette}` : 'sys');
    if (held.some((p) => p.state !== 'read')) kinds.push('bad');
    if (held.some(isDoubtfulPiece)) kinds.push('doubt');
  }
  return kinds;
}

const isDoubtfulPiece = (p) => p.state === 'read' && p.doubt !== 'none';

// The map of one disk, as a grid: a column a cylinder, a row for each head
// and sector number its pieces ask for; each cell coloured by whose piece
// it is, marked where a piece was not read or the track cannot be read.
// Below it the line that names the chosen cell, the key and the summary.
function drawMap(run, map) {
  map.drawn = true;
  const { disk, details } = map;
  const layout = mapLayout(disk);
  const table = make('table', 'map');
  table.setAttribute('role', 'grid');
  table.setAttribute('aria-label', text.mapLabel(disk.position));
  const head = make('tr');
  head.append(make('td', 'corner'));
  for (let c = 0; c < kCylinders; ++c) {
    const th = make('th', c % 10 === 0 ? '' : 'quiet', String(c));
    th.scope = 'col';
    head.append(th);
  }
  const body = document.createDocumentFragment();
  body.append(head);
  const cells = [];
  // What the merge did to this disk's sectors (a merged image's run only),
  // and the kinds of mark its map shows, for the legend.
  const merged = run.merge?.marks.get(disk.position);
  const markKinds = new Set();
  layout.rows.forEach((row, r) => {
    const tr = make('tr');
    tr.dataset.head = row.head;
    tr.dataset.record = row.record;
    const th = make('th', '', `H${row.head} ${row.record < 0 ? text.otherRecords : 'R' + row.record}`);
    th.scope = 'row';
    tr.append(th);
    const line = [];
    for (let c = 0; c < kCylinders; ++c) {
      const td = make('td');
      td.tabIndex = -1;
      const pieces = layout.cells.get(r * kCylinders + c) ?? [];
      const kinds = cellKinds(disk, c * 2 + row.head, pieces);
      if (kinds.includes('doubt')) map.doubtful = true;
      let words = cellWords(disk, row, c, pieces, lang);
      const marks = merged && pieces.length > 0 ? cellMarks(merged, pieces.map((k) => pieceOf(disk, k)))
                                                : null;
      if (marks) {
        kinds.push('merge', ...marks.kinds);
        for (const kind of marks.kinds) markKinds.add(kind);
        words += `${lang === 'ja' ? '。' : '. '}${text.mergedCell}: ${marks.words.join(' / ')}`;
      }
      td.className = kinds.join(' ');
      td.setAttribute('aria-label', words);
      tr.append(td);
      line.push({ td, pieces });
    }
    cells.push(line);
    body.append(tr);
  });
  table.append(body);
  map.cells = cells;
  map.layout = layout;
  const status = make('p', 'map-status');
  status.setAttribute('role', 'status');
  map.status = status;
  const first = cells.flat().find((cell) => cell.pieces.length > 0) ?? cells[0]?.[0];
  if (first) first.td.tabIndex = 0;
  table.addEventListener('focusin', (event) => {
    const td = event.target.closest('td');
    if (!td || !td.hasAttribute('aria-label')) return;
    for (const cell of table.querySelectorAll('td[tabindex="0"]')) cell.tabIndex = -1;
    td.tabIndex = 0;
    status.textContent = td.getAttribute('aria-label');
  });
  table.addEventListener('keydown', (event) => moveInMap(run, map, event));
  const scroll = make('div', 'map-scroll');
  scroll.append(table);
  const legend = make('ul', 'legend');
  const keys = [...text.legend, ...(map.doubtful ? [text.legendDoubt] : []),
                ...kMergeKinds.filter(([kind]) => markKinds.has(kind))
                  .map(([kind]) => [kind, text.legendMerge[kind]])];
  for (const [kind, words] of keys) {
    const item = make('li');
    item.append(make('span', `swatch ${kind === 'file' ? 'file f0' : kind}`), words);
    legend.append(item);
  }
  const help = make('p', 'map-help', text.mapHelp);
  const summary = make('ul', 'map-text');
  for (const line of diskSummary(disk, lang).slice(1)) summary.append(make('li', '', line));
  details.append(scroll, status, help, legend, summary);
  for (const { position, file } of run.chosen) {
    if (position === disk.position) markFile(map, file);
  }
}

// Where `key` moves from row `r`, column `c` of a map of `rows` rows:
// [row, column]; null where it would leave the map; undefined for a key
// that moves nothing.
export function mapMoveTo(key, r, c, rows) {
  const moves = {
    ArrowLeft: [r, c - 1], ArrowRight: [r, c + 1], ArrowUp: [r - 1, c], ArrowDown: [r + 1, c],
    Home: [r, 0], End: [r, kCylinders - 1],
  };
  if (!(key in moves)) return undefined;
  const [to, across] = moves[key];
  return to >= 0 && to < rows && across >= 0 && across < kCylinders ? [to, across] : null;
}

// Arrow keys, Home and End move in the grid; Enter or Space chooses the
// cell's file.
function moveInMap(run, map, event) {
  const td = event.target.closest('td');
  if (!td) return;
  const r = td.parentElement.rowIndex - 1;
  const c = td.cellIndex - 1;
  const to = mapMoveTo(event.key, r, c, map.cells.length);
  if (to !== undefined) {
    if (to) map.cells[to[0]][to[1]].td.focus();
    event.preventDefault();
  } else if (event.key === 'Enter' || event.key === ' ') {
    const k = map.cells[r][c].pieces.find((piece) => pieceOf(map.disk, piece).role === 'file');
    if (k !== undefined) chooseOnMap(run, map, pieceOf(map.disk, k).file);
    event.preventDefault();
  }
}

// A file chosen on its map: its sectors marked, and its bytes looked into
// where the page has them (the program's file, or its readable part).
function chooseOnMap(run, map, index) {
  showOnMap(run, map.disk.position, index, false);
  const file = map.disk.files[index];
  if (file.failed >= 0) {
    const part = run.salvagedParts?.find((p) => p.position === map.disk.position && p.index === index);
    if (part) lookInside(run, part.name, part.bytes, missingRanges(map.disk, file));
  } else if (writers(run).get(file.name)?.position === map.disk.position) {
    const written = run.files?.find((f) => f.name === file.name);
    if (written) lookInside(run, written.name, written.bytes, []);
  }
}

function markFile(map, index) {
  for (const line of map.cells) {
    for (const { td, pieces } of line) {
      const mine = pieces.some((k) => {
        const p = pieceOf(map.disk, k);
        return p.role === 'file' && p.file === index;
      });
      td.classList.toggle('chosen', mine);
    }
  }
}

// The piece of `file` that "show on the map" moves the focus to: its first
// not read, else its first read from a sector the dump marks, else its
// first.
export const focusPiece = (file) =>
  file?.failed >= 0 ? file.failed : file?.doubtful >= 0 ? file.doubtful : file?.first;

// Shows file `index` of disk `position` on its map, opening and drawing it;
// with `focus`, moves the focus to its first piece not read (or its first).
export function showOnMap(run, position, index, focus) {
  const map = run.mapOf.get(position);
  if (!map) return;
  for (const other of run.mapOf.values()) {
    if (other !== map && other.drawn) markFile(other, -1);
  }
  run.chosen = [{ position, file: index }];
  map.details.parentElement.open = true;
  map.details.open = true;
  if (!map.drawn) drawMap(run, map);
  markFile(map, index);
  if (!focus) return;
  const target = focusPiece(map.disk.files[index]);
  for (const line of map.cells) {
    for (const cell of line) {
      if (cell.pieces.includes(target)) {
        cell.td.focus();
        return;
      }
    }
  }
}
