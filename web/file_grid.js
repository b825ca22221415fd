// The grid of the files a run wrote: a name and size a row, and a note
// beside a doubtful file; its keyboard; a name chosen looked into and shown
// on its disk's map. The page's build puts it, without its `import`s and
// `export`s, ahead of the page's script, whose `make`, `text`, `lang` and
// `lookInside` it calls once the page runs.
/* global make, text, lang, lookInside */
import { doubtfulFiles, fileDoubt } from './explain.js';
import { showOnMap } from './disk_map.js';

// The disk and file index whose file the program last wrote under each
// name: later disks of the same number write over earlier ones.
export function writers(run) {
  const by = new Map();
  for (const disk of run.disks) {
    disk.files.forEach((file, index) => {
      if (file.failed < 0) by.set(file.name, { position: disk.position, index, disk, file });
    });
  }
  return by;
}

// The program's files, one focusable grid of rows in blocks of
// kFilesBlock, each of which the browser lays out only when it comes near
// the screen (content-visibility: auto): a table's rows cannot be left
// unlaid, and 1,270 of them cost the frame with the save link 40 ms in
// Chromium, which counts the whole list as near when it starts a screen
// below. Choosing a name, by a click or Enter or Space, looks inside its
// file and shows its sectors on the map of the disk it came from; the arrow
// keys, Home and End move from name to name, and Tab enters and leaves the
// grid at the name last reached.
const kFilesBlock = 64;

function gridRow(index, ...cells) {
  const row = make('div', 'files-row');
  row.setAttribute('role', 'row');
  row.setAttribute('aria-rowindex', String(index + 1));
  row.append(...cells);
  return row;
}

function gridCell(role, className, words) {
  const cell = make('span', className, words);
  cell.setAttribute('role', role);
  return cell;
}

// The file index that `key` moves to from file `i` of `count`: null where
// it would leave the list; undefined for a key that moves nothing.
export function gridMoveTo(key, i, count) {
  const to = { ArrowUp: i - 1, ArrowDown: i + 1, Home: 0, End: count - 1 }[key];
  if (to === undefined) return undefined;
  return to >= 0 && to < count ? to : null;
}

export function showFiles(run, files) {
  // A file read whole from a sector the dump marks carries why, in a column
  // that only a run with such a file has.
  let origins = run.disks.some((disk) => doubtfulFiles(disk).length > 0) ? writers(run) : null;
  const doubtOf = (file) => {
    const origin = origins?.get(file.name);
    return origin && origin.file.doubtful >= 0 ? fileDoubt(origin.disk, origin.file, lang) : '';
  };
  const grid = run.fileGrid;
  grid.classList.toggle('noted', origins !== null);
  grid.setAttribute('aria-rowcount', String(files.length + 1));
  const heads = origins ? [text.name, text.size, text.note] : [text.name, text.size];
  grid.append(gridRow(0, ...heads.map((words) => gridCell('columnheader', '', words))));
  const names = [];
  for (let start = 0; start < files.length; start += kFilesBlock) {
    const block = make('div', 'files-block');
    block.setAttribute('role', 'rowgroup');
    const end = Math.min(start + kFilesBlock, files.length);
    // Its height until first laid out, near enough for the scroll bar.
    block.style.containIntrinsicSize = `auto ${((end - start) * 1.7).toFixed(1)}rem`;
    for (let i = start; i < end; ++i) {
      const name = gridCell('gridcell', 'name', files[i].name);
      names.push(name);
      const row = gridRow(i + 1, name, gridCell('gridcell', 'size', String(files[i].bytes.length)));
      if (origins) row.append(gridCell('gridcell', 'doubt', doubtOf(files[i])));
      block.append(row);
    }
    grid.append(block);
  }
  run.maps.after(grid);
  const indexOf = (cell) => Number(cell.parentElement.getAttribute('aria-rowindex')) - 2;
  let current = names[0] ?? null;
  if (current) current.tabIndex = 0;
  const reach = (cell) => {
    current.removeAttribute('tabindex');
    current = cell;
    current.tabIndex = 0;
    current.focus();
  };
  const choose = (cell) => {
    const file = files[indexOf(cell)];
    lookInside(run, file.name, file.bytes, []);
    origins ??= writers(run);
    const origin = origins.get(file.name);
    if (origin) showOnMap(run, origin.position, origin.index, false);
  };
  grid.addEventListener('click', (event) => {
    const cell = event.target.closest('.name');
    if (!cell) return;
    reach(cell);
    choose(cell);
  });
  grid.addEventListener('keydown', (event) => {
    const cell = event.target.closest('.name');
    if (!cell) return;
    const to = gridMoveTo(event.key, indexOf(cell), files.length);
    if (to !== undefined) {
      if (to !== null) reach(names[to]);
      event.preventDefault();
    } else if (event.key === 'Enter' || event.key === ' ') {
      choose(cell);
      event.preventDefault();
    }
  });
}
