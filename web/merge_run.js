// One merge of several dumps in the WebAssembly program, as the page's
// worker and the Node.js test (merge_test.mjs) both make it: the rules, the
// report and its words are the program's (merge/merge_web.cpp), the same
// code as dorvex-merge's; this side only moves bytes. Each dump crosses into
// the module once, into room the module makes for it; the merged image
// crosses out once, a part at a time, into one array of its size, so that
// the module never holds it whole. The image is then an image like any
// other, for core_run.js to run.

// What a merge may cost in crossings, whatever its dumps: the counts repeat
// on any machine, so the page's benchmark (page_bench.mjs) gates on them in
// each engine; docs/performance.md gives today's counts.
export const kMergeBudgets = {
  // Each dump's bytes into the module once, into the room made for it:
  // never a dump twice, nor the image's parts back in.
  dumpPasses: 1,
  // Calls between JavaScript and the module, either way: a merge's own few
  // (its start, its run, the report's two texts and their lengths, the
  // image's size and name, its end: 9); one per dump, for its room; two per
  // part of the merged image copied out (the part read, then where it
  // lies), the module's parts being 1 MiB (merge/merge_web.cpp).
  callsPerMerge: 12,
  callsPerDump: 1,
  callsPerImagePart: 2,
  imagePart: 1 << 20,
};

// Each count's most for a merge of `dumps` dumps of `dumpBytes` bytes
// together into an image of `imageBytes` bytes.
export function mergeBudgetOf({ dumps, dumpBytes, imageBytes }) {
  const b = kMergeBudgets;
  return {
    calls: b.callsPerMerge + b.callsPerDump * dumps +
           b.callsPerImagePart * Math.ceil(imageBytes / b.imagePart),
    bytesIn: b.dumpPasses * dumpBytes,
  };
}

// Merges `dumps` (each its file `name`, which the report calls it by, and
// its `bytes`), given in order of preference, in the module `dorvex`, a
// module no run is using. `output` names the merged image in the report
// (empty: dorvex-merge's name beside the first dump); `language` is that of
// the report's words, 'en' or 'ja'. Counts in `counts` (core_run.js's
// newCounts) the bytes that cross. Returns { refused, output, json, text,
// image }: json the report as dorvex-merge --json prints it, text as it
// prints it without (for a refused merge, why), both strings, and image the
// merged image's bytes (null when refused). Calls `copied(i)`, if given,
// once dump i's bytes are in the module and no longer read here, so that the
// caller can let them go before the merge runs. Throws when the module has
// no room for a dump.
export function mergeDumps(dorvex, dumps, { output = '', language = 'en', counts, copied } = {}) {
  if (dorvex._dorvex_merge_begin(dumps.length) !== 1) {
    throw new Error(`a merge takes two or more dumps, not ${dumps.length}`);
  }
  const decoder = new TextDecoder('utf-8', { fatal: true });
  // A string of `length` bytes at `at`, copied out of the module once.
  const textAt = (at, length) => {
    if (counts) counts.bytesOut += length;
    return decoder.decode(dorvex.HEAPU8.subarray(at, at + length));
  };
  try {
    dumps.forEach(({ name, bytes }, i) => {
      const at = dorvex.ccall('dorvex_merge_dump', 'number', ['number', 'string', 'number'],
                              [i, name, bytes.length]);
      if (at === 0) throw new Error(`no room in the program's memory for ${name}`);
      // Read only now: making the room may have grown the memory.
      dorvex.HEAPU8.set(bytes, at);
      if (counts) counts.bytesIn += bytes.length;
      copied?.(i);
    });
    const status = dorvex.ccall('dorvex_merge_run', 'number', ['string'], [output]);
    if (status < 0) throw new Error('the merge did not run');
    const refused = status === 1;
    const json = textAt(dorvex._dorvex_merge_json(), dorvex._dorvex_merge_json_length());
    const textPointer = dorvex._dorvex_merge_text(language === 'ja' ? 1 : 0);
    const text = textAt(textPointer, dorvex._dorvex_merge_text_length());
    let image = null;
    if (!refused) {
      image = new Uint8Array(dorvex._dorvex_merge_size());
      for (let at = 0; at < image.length;) {
        const got = dorvex._dorvex_merge_read(at);
        if (got <= 0) throw new Error('no room in the program\'s memory for the merged image');
        const part = dorvex._dorvex_merge_part();
        image.set(dorvex.HEAPU8.subarray(part, part + got), at);
        if (counts) counts.bytesOut += got;
        at += got;
      }
    }
    return { refused, output: dorvex.UTF8ToString(dorvex._dorvex_merge_output()), json, text, image };
  } finally {
    dorvex._dorvex_merge_end();
  }
}
