// file_grid.js without a browser: the grid's keyboard, and which disk's
// file each name of the run's files is.
//   node --test web/file_grid_test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { gridMoveTo, writers } from './file_grid.js';

// From file `i` of `count`.
const kMoves = [
  ['ArrowDown', 0, 5, 1], ['ArrowUp', 3, 5, 2], ['Home', 3, 5, 0], ['End', 1, 5, 4],
  ['ArrowUp', 0, 5, null], ['ArrowDown', 4, 5, null], ['End', 0, 1, 0], ['Home', 0, 1, 0],
  ['ArrowDown', 0, 1, null], ['ArrowLeft', 2, 5, undefined], ['ArrowRight', 2, 5, undefined],
  ['Enter', 2, 5, undefined], [' ', 2, 5, undefined], ['Tab', 2, 5, undefined],
];
for (const [key, i, count, want] of kMoves) {
  test(`${key} from file ${i} of ${count}`, () => {
    assert.equal(gridMoveTo(key, i, count), want);
  });
}

const file = (name, failed = -1) => ({ name, failed });

test('a name is the file the program wrote last under it', () => {
  const disks = [
    { position: 0, files: [file('105'), file('106'), file('107')] },
    { position: 1, files: [file('201'), file('106', 3)] },
    { position: 2, files: [file('107'), file('105')] },
  ];
  const by = writers({ disks });
  assert.deepEqual([...by.keys()].sort(), ['105', '106', '107', '201']);
  for (const [name, position, index] of [['105', 2, 1], ['106', 0, 1], ['107', 2, 0], ['201', 1, 0]]) {
    const origin = by.get(name);
    assert.deepEqual([origin.position, origin.index], [position, index], name);
    assert.equal(origin.disk, disks[position]);
    assert.equal(origin.file, disks[position].files[index]);
  }
});

test('a name only failed files have is no one\'s', () => {
  const by = writers({ disks: [{ position: 0, files: [file('105', 4)] }] });
  assert.equal(by.size, 0);
});
