// The names save.js saves a run under, from the image's name.
//   node --test web/save_test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { saveNames } from './save.js';

const kNames = [
  ['disk.d88', 'disk'],
  ['DISK.D88', 'DISK'],
  ['game.v2.d88', 'game.v2'],
  ['no extension', 'no extension'],
  ['ディスク 1.d88', 'ディスク 1'],
  ['image.', 'image'],
];
for (const [name, base] of kNames) {
  test(`a run of ${name} saves as ${base}`, () => {
    assert.deepEqual(saveNames(name),
                     { zip: `${base}.zip`, salvageZip: `${base}-salvaged.zip`, json: `${base}.json` });
  });
}
