// What the page shows of a merge, as pure functions of what merge_run.js
// hands back: the report's lines put under their disks, the marks the
// merged image's map gives the sectors the merge repaired, added, left bad
// or found contested, and the order of the dumps as the user changes it.
// Every word of the report is the program's (ReportText): this only says
// which of its lines belongs where, by the counts the JSON gives. The
// page's build puts it, without its `export`s, ahead of the maps.

// The kinds of mark a merged sector can carry, in the legend's order, each
// with the JSON flag that gives it.
export const kMergeKinds = [['repaired', 'repaired'], ['added', 'added'],
                            ['still-bad', 'still_bad'], ['contested', 'contested']];

// The report's words (`text`) cut into its head line and, for each disk of
// `report` (the JSON, parsed), its head line, one line a sector outcome,
// one a track whose base is another dump, and one a file, in the JSON's
// order; each line without its indent and newline. Null when the lines do
// not fall as the JSON counts them (the page then shows the words whole).
export function reportParts(report, text) {
  const lines = text.endsWith('\n') ? text.slice(0, -1).split('\n') : text.split('\n');
  let at = 1;
  let fits = true;
  // The next `count` lines, each indented under its disk.
  const take = (count) => {
    const taken = lines.slice(at, at + count);
    at += count;
    fits &&= taken.length === count && taken.every((line) => line.startsWith('  '));
    return taken.map((line) => line.slice(2));
  };
  const disks = [];
  for (const disk of report.disks) {
    const head = lines[at++];
    fits &&= head !== undefined && !head.startsWith(' ');
    disks.push({ position: disk.position, head, sectors: take(disk.outcomes.length),
                 origins: take(disk.origins.length), files: take(disk.files?.length ?? 0) });
  }
  return fits && at === lines.length && lines[0] !== '' ? { head: lines[0], disks } : null;
}

// A sector's address, as the map's pieces and the JSON both give it.
export const addressKey = (track, c, h, r, n) => `${track}/${c}/${h}/${r}/${n}`;

// For each disk position of the merged image, its marked sectors by
// address: the kinds of mark and the report's line for it.
export function mergeMarks(report, parts) {
  const marks = new Map();
  report.disks.forEach((disk, d) => {
    const byAddress = new Map();
    disk.outcomes.forEach((s, i) => {
      const kinds = kMergeKinds.filter(([, flag]) => s[flag]).map(([kind]) => kind);
      byAddress.set(addressKey(s.track, s.c, s.h, s.r, s.n),
                    { kinds, words: parts?.disks[d].sectors[i] ?? '' });
    });
    marks.set(disk.position, byAddress);
  });
  return marks;
}

// The marks of a map cell holding `pieces` (as pieceOf gives them), from
// its disk's marks (mergeMarks): the kinds, each once in the legend's
// order, and the report's lines of its sectors; null when none is marked.
export function cellMarks(byAddress, pieces) {
  const kinds = new Set();
  const words = [];
  for (const p of pieces) {
    const mark = byAddress?.get(addressKey(p.track, p.c, p.h, p.r, p.n));
    if (!mark || words.includes(mark.words)) continue;
    for (const kind of mark.kinds) kinds.add(kind);
    words.push(mark.words);
  }
  if (words.length === 0) return null;
  return { kinds: kMergeKinds.map(([kind]) => kind).filter((kind) => kinds.has(kind)), words };
}

// `order` with its item at `from` moved `step` places (-1 up, 1 down);
// null where it would leave the list.
export function moved(order, from, step) {
  const to = from + step;
  if (from < 0 || from >= order.length || to < 0 || to >= order.length) return null;
  const next = order.slice();
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

// Where a key moves an item of the dumps' list: -1 (Alt+ArrowUp), 1
// (Alt+ArrowDown), 0 for any other.
export const orderStep = (event) =>
  !event.altKey || event.ctrlKey || event.metaKey ? 0
    : event.key === 'ArrowUp' ? -1 : event.key === 'ArrowDown' ? 1 : 0;

// The name the merge's report is saved under, beside the merged image
// `output`: never the name the merged image's own JSON takes.
export const reportName = (output) => `${output.replace(/\.[^.]*$/, '')}-report.json`;
