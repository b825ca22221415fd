/*
 * Renders a finished Merge, and the file states gathered beside it, as the merge report: English
 * or Japanese text, or one JSON object. Helpers in the anonymous namespace each build one phrase,
 * line or JSON value: a copy, a sector outcome, a disk head or a file state. ReportText and
 * ReportJson join these disk by disk. Text lists each disk's sector outcomes, then its track
 * origins, then its files; JSON holds the same things but leaves out all disks when any dump was
 * refused. Dump indexes arrive counted from 0 and are shown by path, or by number from 1.
 */
#include "merge/merge_report.h"

#include <utility>

#include "core/probe_json.h"
#include "image/read_fault.h"
#include "image/sector_marks.h"

namespace dorvex {

namespace {

// The merge counts dumps from 0; the user named them from 1.
std::string Number(int64_t value) { return std::to_string(value); }

// An index with no path, such as 3 when three paths are given, is still named, as "dump 4".
std::string DumpName(const std::vector<std::string>& paths, int32_t dump) {
  if (dump >= 0 && static_cast<size_t>(dump) < paths.size()) {
    return paths[static_cast<size_t>(dump)];
  }
  return "dump " + Number(dump + 1);
}

// The bytes a size code stands for, where it stands for a sector size.
int32_t NominalLength(uint8_t n) { return n <= 8 ? 128 << n : -1; }

// What a dump recorded of a copy beside its address, as the probe judges a
// sector read whole (never a twin: the merge says that itself).
SectorDoubt MarkOf(const SectorCopy& copy) {
  SectorMarks marks;
  marks.status = copy.status;
  marks.deleted = copy.deleted;
  return DoubtOf(marks);
}

// Example: length 100 with n 1 (nominal 256) gives "short data (100 of 256 bytes)". Length 300
// gives "data of 300 bytes, not 256". With n 9 there is no nominal size, so the words are "data of
// 128 bytes for N9".
std::string LengthWords(int32_t length, uint8_t n, bool ja) {
  const int32_t nominal = NominalLength(n);
  const std::string have = Number(length);
  if (nominal < 0) {
    return ja ? "N" + Number(n) + " に対してデータが " + have + " バイト"
              : "data of " + have + " bytes for N" + Number(n);
  }
  const std::string want = Number(nominal);
  if (length < nominal) {
    return ja ? "データが短い（" + want + " バイトのうち " + have + " バイト）"
              : "short data (" + have + " of " + want + " bytes)";
  }
  return ja ? "データが " + have + " バイト（" + want + " バイトではない）"
            : "data of " + have + " bytes, not " + want;
}

// These names are the JSON "state" of each copy. "unknown" covers only a value outside the four
// enumerators.
const char* CopyStateName(CopyState state) {
  switch (state) {
    case CopyState::kMissing:
      return "missing";
    case CopyState::kTwin:
      return "twin";
    case CopyState::kGood:
      return "good";
    case CopyState::kBad:
      return "bad";
  }
  return "unknown";
}

// Shared by CopyWords and FileCopyWords. DoubtWords is never asked for a twin, so this gives the
// words for one.
std::string TwinWords(bool ja) {
  return ja ? "重複（同じアドレスが複数）" : "a twin (held more than once)";
}

// Gives the track's index first, then the full address, as "track 2 (C1 H0 R2 N3)".
std::string AddressWords(const SectorOutcome& s, bool ja) {
  const std::string chrn = "C" + Number(s.c) + " H" + Number(s.h) + " R" +
                           Number(s.r) + " N" + Number(s.n);
  return ja ? "トラック " + Number(s.track) + "（" + chrn + "）"
            : "track " + Number(s.track) + " (" + chrn + ")";
}

// What the merge did to sector `s`, as "repaired, contested (...)".
std::string DoneWords(const SectorOutcome& s, bool ja) {
  // The flags are listed in a fixed order and several may be set at once. For a contested sector
  // the counts read "agreeing of good", e.g. 2 of 3.
  std::vector<std::string> done;
  if (s.repaired) done.push_back(ja ? "修復" : "repaired");
  if (s.added) done.push_back(ja ? "追加" : "added");
  if (s.still_bad) done.push_back(ja ? "不良のまま" : "still bad");
  if (s.contested) {
    const std::string of = Number(s.good), agree = Number(s.agreeing);
    done.push_back(ja ? "食い違い（良好な " + of + " 個のうち " + agree +
                            " 個が採った内容）"
                      : "contested (" + agree + " of " + of +
                            " good copies hold the data taken)");
  }
  std::string words;
  for (const std::string& d : done) {
    if (!words.empty()) words += ja ? "、" : ", ";
    words += d;
  }
  return words;
}

// The copies are listed in dump order, with missing ones included, so position d in `copies` is
// dump d. Japanese ends each clause with "。" where English uses "; ".
std::string SectorLine(const SectorOutcome& s,
                       const std::vector<std::string>& paths, bool ja,
                       Language language) {
  std::string line = "  " + AddressWords(s, ja) + ": " + DoneWords(s, ja);
  line += ja ? "。" : "; ";
  for (size_t d = 0; d < s.copies.size(); ++d) {
    if (d > 0) line += ja ? "、" : ", ";
    line += DumpName(paths, static_cast<int32_t>(d)) + ": " +
            CopyWords(s.copies[d], s.n, language);
  }
  const std::string taken = DumpName(paths, s.taken);
  line += ja ? "。" + taken + " のものを採りました\n"
             : "; taken from " + taken + "\n";
  return line;
}

// `lacking` gathers the dumps whose `has` flag is false. For example, has {false, true} with paths
// a.d88 and b.d88 adds "(not in a.d88)" after the base.
std::string DiskHead(const DiskOutcome& disk,
                     const std::vector<std::string>& paths, bool ja) {
  std::string lacking;
  for (size_t d = 0; d < disk.has.size(); ++d) {
    if (disk.has[d]) continue;
    if (!lacking.empty()) lacking += ja ? "、" : ", ";
    lacking += DumpName(paths, static_cast<int32_t>(d));
  }
  const std::string position = Number(disk.position);
  const std::string base = DumpName(paths, disk.base);
  const std::string sectors = Number(disk.sectors);
  const std::string repaired = Number(disk.repaired);
  const std::string added = Number(disk.added);
  const std::string still_bad = Number(disk.still_bad);
  const std::string contested = Number(disk.contested);
  if (ja) {
    return "ディスク " + position + " 枚目: 基は " + base +
           (lacking.empty() ? "" : "（" + lacking + " にはなし）") +
           "、セクター " + sectors + " 個、うち修復 " + repaired +
           " 個、追加 " + added + " 個、不良のまま " + still_bad +
           " 個、食い違い " + contested + " 個\n";
  }
  return "disk " + position + ": base " + base +
         (lacking.empty() ? "" : " (not in " + lacking + ")") + ", " + sectors +
         " sectors: " + repaired + " repaired, " + added + " added, " +
         still_bad + " still bad, " + contested + " contested\n";
}

// A file's state in one image, as "failed in a.d88 (...)".
std::string FileCopyWords(const FileCopy& copy, const std::string& image,
                          bool ja, Language language) {
  // `piece` is read only for kFailed and kDoubtful, the states that carry a piece to explain.
  const PieceReport& p = copy.piece;
  switch (copy.state) {
    case FileState::kNoDisk:
      return ja ? image + " にはディスクがありません"
                : "no such disk in " + image;
    case FileState::kNotDataDisk:
      return ja ? image + " ではデータディスクではありません"
                : "not a data disk in " + image;
    case FileState::kNotListed:
      return ja ? image + " のディレクトリにはありません"
                : "not listed in " + image + "'s directory";
    case FileState::kFailed:
      return ja ? image + " では失敗（" + PieceReason(p, language) + "）"
                : "failed in " + image + " (" + PieceReason(p, language) + ")";
    case FileState::kDoubtful: {
      // A twin is named here by TwinWords, because DoubtWords is given only marks read from a
      // copy.
      const std::string kind =
          p.doubt == SectorDoubt::kTwin
              ? TwinWords(ja)
              : DoubtWords(p.doubt, p.marks.status, language);
      const std::string where = PieceWhere(p, language);
      return ja ? image + " では疑わしい（" + where + ": " + kind + "）"
                : "doubtful in " + image + " (" + where + ": " + kind + ")";
    }
    case FileState::kRead:
      return ja ? image + " では読み切れました" : "read whole in " + image;
  }
  // Reached only for a state outside the switch, which then shows by its raw name.
  return FileStateName(copy.state);
}

// Dumps whose state is kNoDisk are left out of the list. The output is always named, and a file
// read whole there gets its own phrase, "read whole from the merged image".
std::string FileLine(const MergedFile& f, const std::vector<std::string>& paths,
                     bool ja, Language language) {
  std::string line = "  " + f.name + ": ";
  bool first = true;
  for (size_t d = 0; d < f.dumps.size(); ++d) {
    // A dump without the disk has nothing to say of its files.
    if (f.dumps[d].state == FileState::kNoDisk) continue;
    if (!first) line += ja ? "、" : ", ";
    first = false;
    line += FileCopyWords(f.dumps[d], DumpName(paths, static_cast<int32_t>(d)),
                          ja, language);
  }
  line += ja ? "。" : "; ";
  if (f.output.state == FileState::kRead) {
    line += ja ? "合成したイメージからは読み切れました"
               : "read whole from the merged image";
  } else {
    line += FileCopyWords(
        f.output, ja ? "合成したイメージ" : "the merged image", ja, language);
  }
  return line + "\n";
}

// Status, deleted flag, length and mark are added only for good or bad copies. Missing copies and
// twins carry just the dump number and state.
Json CopyJson(const SectorCopy& copy, int32_t dump) {
  Json out;
  out["dump"] = dump + 1;
  out["state"] = CopyStateName(copy.state);
  if (copy.state == CopyState::kGood || copy.state == CopyState::kBad) {
    out["status"] = copy.status;
    out["deleted"] = copy.deleted != 0;
    out["length"] = copy.length;
    const SectorDoubt mark = MarkOf(copy);
    out["mark"] = SectorDoubtName(mark);
  }
  return out;
}

// `taken` is shifted to count from 1, as the dumps are. Copy d of `copies` is numbered d + 1 by
// CopyJson.
Json SectorJson(const SectorOutcome& s) {
  Json out;
  out["track"] = s.track;
  out["c"] = s.c;
  out["h"] = s.h;
  out["r"] = s.r;
  out["n"] = s.n;
  out["repaired"] = s.repaired;
  out["added"] = s.added;
  out["still_bad"] = s.still_bad;
  out["contested"] = s.contested;
  out["taken"] = s.taken + 1;
  out["good"] = s.good;
  out["agreeing"] = s.agreeing;
  Json copies = Json::array();
  for (size_t d = 0; d < s.copies.size(); ++d) {
    copies.push_back(CopyJson(s.copies[d], static_cast<int32_t>(d)));
  }
  out["copies"] = std::move(copies);
  return out;
}

// A file's state in one image, with the piece that explains it.
Json FileCopyJson(const FileCopy& copy) {
  // `verdict` is present only when the disk is not a data disk. `reason` and `piece` are present
  // only when the file failed or is doubtful: a failure's reason is its read fault's name, and a
  // doubt's reason is its doubt's name.
  Json out;
  out["state"] = FileStateName(copy.state);
  if (copy.state == FileState::kNotDataDisk) {
    out["verdict"] = DiskVerdictName(copy.verdict);
  }
  if (copy.state == FileState::kFailed || copy.state == FileState::kDoubtful) {
    const PieceReport& p = copy.piece;
    out["reason"] = copy.state == FileState::kFailed ? ReadFaultName(p.state)
                                                     : SectorDoubtName(p.doubt);
    Json piece;
    piece["track"] = p.at.track;
    piece["c"] = p.at.c;
    piece["h"] = p.at.h;
    piece["r"] = p.at.r;
    piece["n"] = p.size_code;
    piece["from"] = p.from;
    piece["length"] = p.length;
    piece["status"] = p.marks.status;
    piece["deleted"] = p.marks.deleted != 0;
    out["piece"] = std::move(piece);
  }
  return out;
}

// `dumps` here holds the file's state in each input dump, numbered from 1. `output` is its state
// in the merged image.
Json FileJson(const MergedFile& f) {
  Json out;
  out["name"] = f.name;
  out["entry"] = f.entry;
  out["length"] = f.length;
  Json dumps = Json::array();
  for (size_t d = 0; d < f.dumps.size(); ++d) {
    Json copy = FileCopyJson(f.dumps[d]);
    Json named;
    named["dump"] = static_cast<int32_t>(d) + 1;
    // The copy's keys are merged into an object that already holds "dump", so each entry carries
    // its number beside its state.
    named.update(copy);
    dumps.push_back(std::move(named));
  }
  out["dumps"] = std::move(dumps);
  out["output"] = FileCopyJson(f.output);
  return out;
}

}  // namespace

// Missing copies and twins return their own words early. Only good and bad copies go on to the
// mark, and for a bad one to the length.
std::string CopyWords(const SectorCopy& copy, uint8_t n, Language language) {
  const bool ja = language == Language::kJapanese;
  switch (copy.state) {
    case CopyState::kMissing:
      return ja ? "なし" : "missing";
    case CopyState::kTwin:
      return TwinWords(ja);
    case CopyState::kGood:
    case CopyState::kBad:
      break;
  }
  const SectorDoubt mark = MarkOf(copy);
  const std::string mark_words = DoubtWords(mark, copy.status, language);
  if (copy.state == CopyState::kGood) {
    // A deleted-data mark is a good copy's, as the controller read it.
    if (mark_words.empty()) return ja ? "良好" : "good";
    return ja ? "良好、" + mark_words : "good, " + mark_words;
  }
  // A bad copy is described by its mark and by any length other than the nominal one, e.g. "a CRC
  // error in its data, short data (100 of 256 bytes)".
  std::string words = mark_words;
  // For n above 8 the nominal length is -1, which no length equals, so the length words are always
  // added.
  if (copy.length != NominalLength(n)) {
    if (!words.empty()) words += ja ? "、" : ", ";
    words += LengthWords(copy.length, n, ja);
  }
  // A bad copy with neither a mark nor a wrong length still needs words, so it is called "bad".
  if (words.empty()) return ja ? "不良" : "bad";
  return words;
}

// `files` is walked once, with a cursor that moves forward as the disks go by. A file is printed
// only when it comes in ascending order of position and matches a disk's position.
std::string ReportText(const Merge& merge, const MergeFiles& files,
                       const std::vector<std::string>& paths,
                       const std::string& output, Language language) {
  const bool ja = language == Language::kJapanese;
  std::string dumps;
  for (const std::string& path : paths) {
    if (!dumps.empty()) dumps += ja ? "、" : ", ";
    dumps += path;
  }
  const std::string count = Number(static_cast<int64_t>(merge.disks().size()));
  // English writes "disk" or "disks" to suit the count. The Japanese line uses one form for any
  // count.
  std::string text =
      ja ? output + ": " + dumps + " からディスク " + count + " 枚\n"
         : output + ": " + count +
               (merge.disks().size() == 1 ? " disk from " : " disks from ") +
               dumps + "\n";
  size_t next_file = 0;
  for (const DiskOutcome& disk : merge.disks()) {
    text += DiskHead(disk, paths, ja);
    for (const SectorOutcome& s : disk.outcomes) {
      text += SectorLine(s, paths, ja, language);
    }
    for (const TrackOrigin& origin : disk.origins) {
      const std::string track = Number(origin.track);
      const std::string base = DumpName(paths, origin.base);
      text += ja ? "  トラック " + track + ": 基は " + base + "\n"
                 : "  track " + track + ": its base is " + base + "\n";
    }
    // Files whose position lies below this disk's are used up here. Only those whose position
    // equals it produce a line; others are passed over without one.
    while (next_file < files.files.size() &&
           files.files[next_file].position <= disk.position) {
      const MergedFile& f = files.files[next_file++];
      if (f.position == disk.position) {
        text += FileLine(f, paths, ja, language);
      }
    }
  }
  return text;
}

// `files` may be null, as it is for a refused merge. The per-dump "opened", each disk's "files"
// and the output's "opened" are then left out.
std::string ReportJson(const Merge& merge, const MergeFiles* files,
                       const std::vector<std::string>& paths,
                       const std::string& output, bool written) {
  Json report;
  Json dumps = Json::array();
  for (size_t d = 0; d < paths.size(); ++d) {
    Json dump;
    dump["dump"] = static_cast<int32_t>(d) + 1;
    dump["path"] = paths[d];
    // A dump is flagged as opened only if `opened` has an entry for its index.
    if (files != nullptr && d < files->opened.size()) {
      dump["opened"] = static_cast<bool>(files->opened[d]);
    }
    dumps.push_back(std::move(dump));
  }
  report["dumps"] = std::move(dumps);
  Json out;
  out["path"] = output;
  out["written"] = written;
  out["size"] = merge.size();
  report["output"] = std::move(out);
  Json refusals = Json::array();
  for (const MergeRefusal& r : merge.refusals()) {
    Json refusal;
    refusal["disk"] = r.position;
    refusal["dump"] = r.dump + 1;
    refusal["base"] = r.base + 1;
    refusal["compared"] = r.compared;
    refusal["agreeing"] = r.agreeing;
    refusals.push_back(std::move(refusal));
  }
  report["refusals"] = std::move(refusals);
  Json disks = Json::array();
  // Refused dumps are of other disks: no outcome of theirs means anything.
  if (merge.refusals().empty()) {
    // Each disk's "dumps" holds the 1-based numbers of the dumps that have it. For example, has
    // {false, true} gives [2].
    for (const DiskOutcome& disk : merge.disks()) {
      Json d;
      d["position"] = disk.position;
      d["base"] = disk.base + 1;
      Json has = Json::array();
      for (size_t k = 0; k < disk.has.size(); ++k) {
        if (disk.has[k]) has.push_back(static_cast<int32_t>(k) + 1);
      }
      d["dumps"] = std::move(has);
      d["sectors"] = disk.sectors;
      d["repaired"] = disk.repaired;
      d["added"] = disk.added;
      d["still_bad"] = disk.still_bad;
      d["contested"] = disk.contested;
      Json outcomes = Json::array();
      for (const SectorOutcome& s : disk.outcomes) {
        outcomes.push_back(SectorJson(s));
      }
      d["outcomes"] = std::move(outcomes);
      Json origins = Json::array();
      for (const TrackOrigin& origin : disk.origins) {
        Json o;
        o["track"] = origin.track;
        o["base"] = origin.base + 1;
        origins.push_back(std::move(o));
      }
      d["origins"] = std::move(origins);
      // Unlike ReportText, every file is checked against every disk, so the files need not be in
      // any order.
      if (files != nullptr) {
        Json list = Json::array();
        for (const MergedFile& f : files->files) {
          if (f.position == disk.position) list.push_back(FileJson(f));
        }
        d["files"] = std::move(list);
      }
      disks.push_back(std::move(d));
    }
  }
  report["disks"] = std::move(disks);
  // This is set only after the output object has been moved into the report, so it lands in the
  // report's copy.
  if (files != nullptr) report["output"]["opened"] = files->output_opened;
  return JsonLine(report);
}

// Gives one line per refusal, with the same disk position used for the dump and for its base. The
// result is empty if nothing was refused.
std::string RefusalText(const Merge& merge,
                        const std::vector<std::string>& paths,
                        Language language) {
  const bool ja = language == Language::kJapanese;
  std::string text;
  for (const MergeRefusal& r : merge.refusals()) {
    const std::string position = Number(r.position);
    const std::string dump = DumpName(paths, r.dump);
    const std::string base = DumpName(paths, r.base);
    const std::string compared = Number(r.compared);
    const std::string agreeing = Number(r.agreeing);
    text += ja ? dump + " のディスク " + position + " 枚目は、" + base +
                     " のディスク " + position +
                     " 枚目と同じディスクのダンプではありません（比べた " +
                     compared + " セクターのうち一致は " + agreeing + " 個）\n"
               : "disk " + position + " of " + dump +
                     " is not a dump of the same disk as disk " + position +
                     " of " + base + ": " + agreeing + " of " + compared +
                     " sectors compared agree\n";
  }
  return text;
}

}  // namespace dorvex
