// disk_map.js on disks made up as diskOf gives them: the map's keyboard,
// each cell's classes, the piece "show on the map" goes to, and which maps
// open by themselves.
//   node --test web/disk_map_test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { kDoubts, kPieceStates, kRoles, kTrackCount, kTrackStates } from './explain.js';
import { cellKinds, focusPiece, mapMoveTo, mapOpensAlone } from './disk_map.js';

// A disk as diskOf gives it, its pieces given as objects; every track
// present but those in `absent`.
function diskOf({ pieces = [], files = [], absent = [], ...rest }) {
  const table = new Int32Array(pieces.length * 16);
  pieces.forEach((p, k) => table.set([
    kRoles.indexOf(p.role), p.file ?? -1, p.track, p.track >> 1, p.track & 1, p.r, 1, 0, 256,
    kPieceStates.indexOf(p.state ?? 'read'), 0, kDoubts.indexOf(p.doubt ?? 'none'), 0, 0, 0, 0,
  ], k * 16));
  const tracks = new Uint8Array(kTrackCount);
  for (const t of absent) tracks[t] = kTrackStates.indexOf('track-absent');
  return {
    position: 1, verdict: 'data-disk', directoryRead: true, identificationDoubtful: -1,
    directoryDoubtful: -1, tracks, pieces: table, files, ...rest,
  };
}

// From row 2, column 5 of a map of 4 rows, and from its corners.
const kMoves = [
  ['ArrowLeft', 2, 5, [2, 4]], ['ArrowRight', 2, 5, [2, 6]], ['ArrowUp', 2, 5, [1, 5]],
  ['ArrowDown', 2, 5, [3, 5]], ['Home', 2, 5, [2, 0]], ['End', 2, 5, [2, 81]],
  ['ArrowLeft', 0, 0, null], ['ArrowUp', 0, 0, null], ['ArrowRight', 3, 81, null],
  ['ArrowDown', 3, 81, null], ['End', 3, 81, [3, 81]], ['Home', 0, 0, [0, 0]],
  ['Enter', 2, 5, undefined], [' ', 2, 5, undefined], ['PageDown', 2, 5, undefined],
];
for (const [key, r, c, want] of kMoves) {
  test(`${key} from row ${r}, column ${c}`, () => {
    assert.deepEqual(mapMoveTo(key, r, c, 4), want);
  });
}

test('a map of one row moves only across it', () => {
  assert.equal(mapMoveTo('ArrowDown', 0, 3, 1), null);
  assert.equal(mapMoveTo('ArrowUp', 0, 3, 1), null);
  assert.deepEqual(mapMoveTo('ArrowRight', 0, 3, 1), [0, 4]);
});

// Track 10 holds a piece of each kind; track 12 is absent.
const kCellDisk = diskOf({
  absent: [12],
  pieces: [
    { role: 'file', file: 11, track: 10, r: 1 },
    { role: 'directory', track: 10, r: 2 },
    { role: 'file', file: 2, track: 10, r: 3, state: 'sector-short' },
    { role: 'file', file: 2, track: 10, r: 4, doubt: 'data-crc-error' },
    { role: 'file', file: 2, track: 12, r: 5, state: 'track-absent', doubt: 'data-crc-error' },
  ],
});
const kCells = [
  ['an empty cell', 10, [], []],
  ['an empty cell on an absent track', 12, [], ['absent']],
  ['a file\'s piece, in its colour', 10, [0], ['file f3']],
  ['the directory', 10, [1], ['sys']],
  ['a piece not read', 10, [2], ['file f2', 'bad']],
  ['a piece read from a marked sector', 10, [3], ['file f2', 'doubt']],
  ['a piece not read on an absent track, whatever its mark', 12, [4], ['absent', 'file f2', 'bad']],
  ['the first piece\'s colour, any piece\'s trouble', 10, [1, 0, 2, 3], ['sys', 'bad', 'doubt']],
];
for (const [what, track, pieces, want] of kCells) {
  test(`the cell of ${what}`, () => {
    assert.deepEqual(cellKinds(kCellDisk, track, pieces), want);
  });
}

test('a cell of a disk whose tracks cannot be selected is not absent', () => {
  assert.deepEqual(cellKinds({ ...kCellDisk, tracks: null }, 12, []), []);
});

test('"show on the map" goes to the first piece not read, else doubtful', () => {
  assert.equal(focusPiece({ first: 4, failed: 6, doubtful: -1 }), 6);
  assert.equal(focusPiece({ first: 4, failed: -1, doubtful: 5 }), 5);
  assert.equal(focusPiece({ first: 4, failed: -1, doubtful: -1 }), 4);
  assert.equal(focusPiece({ first: 4, failed: 0, doubtful: -1 }), 0);
  assert.equal(focusPiece(undefined), undefined);
});

const kReadFile = { name: '105', first: 0, failed: -1, doubtful: -1 };
const kOpens = [
  ['a clean data disk', {}, false],
  ['a failed file', { files: [kReadFile, { ...kReadFile, name: '106', failed: 0 }] }, true],
  ['a doubtful file', { files: [{ ...kReadFile, doubtful: 0 }] }, true],
  ['no data disk', { verdict: 'not-data-disk' }, true],
  ['its directory not read', { directoryRead: false }, true],
  ['its identification block doubtful', { identificationDoubtful: 0 }, true],
  ['its directory doubtful', { directoryDoubtful: 0 }, true],
];
for (const [what, extra, want] of kOpens) {
  test(`the map of a disk with ${what} opens by itself: ${want}`, () => {
    const disk = diskOf({
      files: [kReadFile],
      pieces: [{ role: 'directory', track: 0, r: 13, doubt: 'data-crc-error' }],
      ...extra,
    });
    for (const language of ['ja', 'en']) assert.equal(mapOpensAlone(disk, language), want);
  });
}
