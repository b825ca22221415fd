// merge_view.js on reports made up as dorvex-merge gives them: its lines
// put under their disks by the JSON's counts, the marks each map cell gets,
// and the dumps' order as the keyboard moves it.
//   node --test web/merge_view_test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { cellMarks, mergeMarks, moved, orderStep, reportName, reportParts } from './merge_view.js';

const outcome = (track, r, flags) => ({
  track, c: track >> 1, h: track & 1, r, n: 1, repaired: false, added: false, still_bad: false,
  contested: false, ...flags,
});

// Two disks: the first with three sectors and a track of another base and a
// file, the second with nothing to say.
const kReport = {
  disks: [
    { position: 1, outcomes: [outcome(2, 2, { repaired: true }), outcome(3, 1, { added: true }),
                              outcome(4, 5, { repaired: true, contested: true })],
      origins: [{ track: 3, base: 2 }], files: [{ name: '102' }] },
    { position: 2, outcomes: [], origins: [], files: [] },
  ],
};
const kText = 'a-merged.d88: 2 disks from a.d88, b.d88\n' +
  'disk 1: base a.d88\n  S1\n  S2\n  S3\n  track 3: its base is b.d88\n  F1\n' +
  'disk 2: base a.d88\n';

test('each line of the report goes under its disk, as the JSON counts them', () => {
  assert.deepEqual(reportParts(kReport, kText), {
    head: 'a-merged.d88: 2 disks from a.d88, b.d88',
    disks: [{ position: 1, head: 'disk 1: base a.d88', sectors: ['S1', 'S2', 'S3'],
              origins: ['track 3: its base is b.d88'], files: ['F1'] },
            { position: 2, head: 'disk 2: base a.d88', sectors: [], origins: [], files: [] }],
  });
});

test('lines that do not fall as the JSON counts them are not cut', () => {
  for (const [what, text] of [
    ['a sector line short', kText.replace('  S3\n', '')],
    ['a line more', `${kText}  F2\n`],
    ['a disk head indented', kText.replace('disk 2', '  disk 2')],
    ['nothing', ''],
  ]) {
    assert.equal(reportParts(kReport, text), null, what);
  }
});

test('each marked sector is found by its address, with its kinds and its line', () => {
  const marks = mergeMarks(kReport, reportParts(kReport, kText));
  assert.deepEqual([...marks.keys()], [1, 2]);
  const disk = marks.get(1);
  const piece = (track, r, n = 1) => ({ track, c: track >> 1, h: track & 1, r, n });
  const cases = [
    ['a repaired sector', [piece(2, 2)], { kinds: ['repaired'], words: ['S1'] }],
    ['an added one', [piece(3, 1)], { kinds: ['added'], words: ['S2'] }],
    ['repaired and contested', [piece(4, 5)], { kinds: ['repaired', 'contested'], words: ['S3'] }],
    ['two pieces of one sector', [piece(2, 2), piece(2, 2)], { kinds: ['repaired'], words: ['S1'] }],
    ['two sectors, in the legend\'s order', [piece(3, 1), piece(2, 2)],
     { kinds: ['repaired', 'added'], words: ['S2', 'S1'] }],
    ['another size code', [piece(2, 2, 2)], null],
    ['another record', [piece(2, 3)], null],
    ['another head', [{ ...piece(2, 2), h: 1 }], null],
    ['no piece', [], null],
  ];
  for (const [what, pieces, want] of cases) assert.deepEqual(cellMarks(disk, pieces), want, what);
  assert.equal(cellMarks(marks.get(2), [piece(2, 2)]), null, 'a disk with nothing marked');
  assert.deepEqual(mergeMarks({ disks: [{ position: 1, outcomes: [outcome(0, 1, { still_bad: true })] }] }, null)
    .get(1).get('0/0/0/1/1'), { kinds: ['still-bad'], words: '' }, 'no lines: the marks alone');
});

test('an item moves one place, never off the list', () => {
  const cases = [
    [1, -1, ['b', 'a', 'c']], [1, 1, ['a', 'c', 'b']], [0, 2, ['b', 'c', 'a']],
    [2, -2, ['c', 'a', 'b']], [0, -1, null], [2, 1, null], [3, -1, null],
  ];
  for (const [from, step, want] of cases) {
    assert.deepEqual(moved(['a', 'b', 'c'], from, step), want, `${from} by ${step}`);
  }
});

test('Alt with an up or down arrow moves, nothing else does', () => {
  const cases = [
    [{ altKey: true, key: 'ArrowUp' }, -1], [{ altKey: true, key: 'ArrowDown' }, 1],
    [{ altKey: false, key: 'ArrowUp' }, 0], [{ altKey: true, key: 'ArrowLeft' }, 0],
    [{ altKey: true, ctrlKey: true, key: 'ArrowUp' }, 0], [{ altKey: true, metaKey: true, key: 'ArrowDown' }, 0],
  ];
  for (const [event, want] of cases) assert.equal(orderStep(event), want, JSON.stringify(event));
});

test('the report is saved beside the merged image, under a name of its own', () => {
  assert.equal(reportName('game-merged.d88'), 'game-merged-report.json');
  assert.equal(reportName('game'), 'game-report.json');
});
