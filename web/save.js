// Saving a run: its zips as links, or its files written into a folder the
// user chose, and the link to the image's JSON. The page's build puts it,
// without its `import`s and `export`s, ahead of the page's script, whose
// `$`, `make` and `text` it calls once the page runs.
/* global $, make, text */
import { probeJson } from './probe_json.js';

// The names a run of image file `name` saves under: the program's files'
// zip, the readable parts' zip and the JSON, each the image's name with its
// last extension replaced.
export function saveNames(name) {
  const base = name.replace(/\.[^.]*$/, '');
  return { zip: `${base}.zip`, salvageZip: `${base}-salvaged.zip`, json: `${base}.json` };
}

// A folder to save into, shown only where the browser can write to one.
let folder = null;
export function offerFolder() {
  if (typeof window.showDirectoryPicker !== 'function') return;
  const button = $('#folder');
  button.hidden = false;
  button.textContent = text.folder;
  button.addEventListener('click', async () => {
    try {
      folder = await window.showDirectoryPicker({ mode: 'readwrite' });
    } catch (error) {
      if (error.name === 'AbortError') return;  // closed: zip files, as before
      throw error;
    }
    $('#zip-note').textContent = text.folderChosen(folder.name);
  });
}

async function writeInto(directory, files) {
  for (const file of files) {
    const handle = await directory.getFileHandle(file.name, { create: true });
    const writable = await handle.createWritable();
    await writable.write(file.bytes);
    await writable.close();
  }
}

function offer(run, className, words, zipName, zip) {
  const link = make('a', className, words);
  link.href = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
  link.download = zipName;
  run.save.append(link);
  return link;
}

// The program's files as it wrote them, and apart from them, never under
// one of their names, the readable parts of the files that failed.
export async function saveFiles(run, name, result) {
  const { files, salvaged } = result;
  if (folder) {
    const said = [];
    if (files.length > 0) {
      await writeInto(folder, files);
      said.push(text.saved(files.length, folder.name));
    }
    if (result.missing) {
      const into = await folder.getDirectoryHandle('salvaged', { create: true });
      await writeInto(into, [...salvaged, { name: 'MISSING.txt', bytes: result.missing }]);
      said.push(salvaged.length > 0 ? text.savedSalvaged(salvaged.length, folder.name)
                                    : text.savedReport(folder.name));
    }
    run.save.textContent = said.join(' ');
    return;
  }
  const names = saveNames(name);
  if (files.length > 0) offer(run, 'download', text.save(names.zip), names.zip, result.zip);
  if (result.salvageZip) {
    if (files.length > 0) run.save.append(' ');
    const words = salvaged.length > 0 ? text.saveSalvaged : text.saveReport;
    offer(run, 'download salvage', words(names.salvageZip), names.salvageZip, result.salvageZip);
  }
}

// What dorvex-probe would print for the image, as <image>.json, made when
// the link is first clicked or its menu opened: for a large image it takes
// longer than the rest of the page's work together (the benchmark's 51 MB
// image: 8 MB of JSON, 0.1 to 0.25 s), and most runs never ask for it. The
// link saves whatever its href names once the click's listeners are done.
export function offerJson(run, name) {
  const { json: jsonName } = saveNames(name);
  if (run.save.childNodes.length > 0) run.save.append(' ');
  const link = make('a', 'json', text.saveJson(jsonName));
  link.href = '#';
  link.download = jsonName;
  let made = false;
  const makeJson = (event) => {
    if (made) return;
    try {
      const json = JSON.stringify(probeJson(name, run.size, run.disks)) + '\n';
      link.href = URL.createObjectURL(new Blob([json], { type: 'application/json' }));
      made = true;
    } catch (error) {
      event.preventDefault();  // never the page itself under the JSON's name
      throw error;
    }
  };
  link.addEventListener('click', makeJson);
  link.addEventListener('contextmenu', makeJson);
  run.save.append(link);
}
