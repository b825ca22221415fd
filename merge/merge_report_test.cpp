/*
 * Checks the merge report against the shared merge cases. Each case's dumps are merged and
 * reported in English, Japanese and JSON. The results are compared with a table of whole lines and
 * JSON figures, kept in the same order as the cases. Further tests pin the JSON's dump numbers
 * counted from 1, a JSON line built from paths that are not UTF-8, and the words CopyWords gives
 * single copies.
 */
#include "merge/merge_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/merge_cases.h"

namespace dorvex {
namespace {

using nlohmann::json;

// A case's dumps merged, and its report in both languages and as JSON.
struct Reported {
  // Only some lines of each text are checked, so these hold the whole report to search in.
  std::string english;
  std::string japanese;
  json line;
};

// Runs the path the command takes. A refused merge gets refusal lines and JSON with null files and
// written false. Any other merge has its files read and a full report with written true.
Reported ReportOf(const d88::MergeCase& c) {
  std::vector<DumpBytes> dumps;
  for (const d88::Bytes& bytes : c.dumps) {
    dumps.push_back(DumpBytes{bytes.data(), bytes.size()});
  }
  // Dumps are named a.d88, b.d88 and c.d88 in argument order. The list is cut to the case's dump
  // count, so a two-dump case never mentions c.d88.
  std::vector<std::string> paths = {"a.d88", "b.d88", "c.d88"};
  paths.resize(c.dumps.size());
  const Merge merge(dumps);
  Reported r;
  if (!merge.refusals().empty()) {
    r.english = RefusalText(merge, paths, Language::kEnglish);
    r.japanese = RefusalText(merge, paths, Language::kJapanese);
    r.line = json::parse(ReportJson(merge, nullptr, paths, "out.d88", false));
    return r;
  }
  const MergeFiles files = FilesOf(merge, dumps, paths);
  r.english = ReportText(merge, files, paths, "out.d88", Language::kEnglish);
  r.japanese = ReportText(merge, files, paths, "out.d88", Language::kJapanese);
  r.line = json::parse(ReportJson(merge, &files, paths, "out.d88", true));
  return r;
}

// What each case's report must say: whole lines of its text, and figures
// of its JSON (disk 1's counts; its first sector's copies; its first
// file's states in each dump, then in the output).
struct Expected {
  // Must equal the case's name at the same index; the test asserts this before comparing anything.
  std::string name;
  // Each entry is one whole report line without its newline, matched by HasLine.
  std::vector<std::string> english;
  std::vector<std::string> japanese;
  std::vector<int> counts;  // repaired, added, still bad, contested
  // The `state` of each copy of disk 1's first sector outcome. Empty means the disk must have no
  // outcomes.
  std::vector<std::string> copies;
  // The first file's state in each dump, then in the output. Empty means disk 1 must list no
  // files.
  std::vector<std::string> file;
};

// Built once and kept for the process. Its order must match MergeCases, entry for entry.
const std::vector<Expected>& Table() {
  static const std::vector<Expected> table = {
      {"repaired",
       {"disk 1: base a.d88, 31 sectors: 1 repaired, 0 added, 0 still bad, 0 "
        "contested",
        "  track 2 (C1 H0 R2 N3): repaired; a.d88: a CRC error in its data, "
        "b.d88: good; taken from b.d88",
        "  102: doubtful in a.d88 (sector 2 of track 2 (C1 H0): a CRC error in "
        "its data), read whole in b.d88; read whole from the merged image"},
       {"ディスク 1 枚目: 基は a.d88、セクター 31 個、うち修復 1 個、追加 0 "
        "個、不良のまま 0 個、食い違い 0 個",
        "  トラック 2（C1 H0 R2 N3）: 修復。a.d88: データ部の CRC エラー、"
        "b.d88: 良好。b.d88 のものを採りました",
        "  102: a.d88 では疑わしい（トラック 2（C1 H0）のセクター 2: "
        "データ部の "
        "CRC エラー）、b.d88 では読み切れました。合成したイメージからは読み切れ"
        "ました"},
       {1, 0, 0, 0},
       {"bad", "good"},
       {"doubtful", "read", "read"}},
      {"added",
       {"  track 2 (C1 H0 R2 N3): added; a.d88: missing, b.d88: good; taken "
        "from b.d88",
        "  102: failed in a.d88 (track 2 (C1 H0) holds no sector 2 of 1024 "
        "bytes (sought up to the header's sector count)), read whole in "
        "b.d88; read whole from the merged image"},
       {"  トラック 2（C1 H0 R2 N3）: 追加。a.d88: なし、b.d88: 良好。b.d88 "
        "のものを採りました"},
       {0, 1, 0, 0},
       {"missing", "good"},
       {"failed", "read", "read"}},
      {"failed-in-both",
       {"  102: failed in a.d88 (track 2 (C1 H0) holds no sector 2 of 1024 "
        "bytes (sought up to the header's sector count)), failed in b.d88 "
        "(track 2 (C1 H0) holds no sector 1 of 1024 bytes (sought up to the "
        "header's sector count)); read whole from the merged image"},
       {"  102: a.d88 では失敗（トラック 2（C1 H0）にセクター 2（1024 "
        "バイト）がありません（見出しのセクター数まで探しました））、b.d88 "
        "では失敗（トラック 2（C1 H0）にセクター 1（1024 "
        "バイト）がありません（見出しのセクター数まで探しました））。合成した"
        "イメージからは読み切れました"},
       {0, 1, 0, 0},
       {"missing", "good"},
       {"failed", "failed", "read"}},
      {"twin",
       {"  track 2 (C1 H0 R2 N3): still bad; a.d88: a CRC error in its data, "
        "b.d88: a twin (held more than once); taken from a.d88",
        "  102: doubtful in a.d88 (sector 2 of track 2 (C1 H0): a CRC error in "
        "its data), doubtful in b.d88 (sector 2 of track 2 (C1 H0): a twin "
        "(held more than once)); doubtful in the merged image (sector 2 of "
        "track 2 (C1 H0): a CRC error in its data)"},
       {"  トラック 2（C1 H0 R2 N3）: 不良のまま。a.d88: データ部の CRC "
        "エラー、b.d88: 重複（同じアドレスが複数）。a.d88 のものを採りました"},
       {0, 0, 1, 0},
       {"bad", "twin"},
       {"doubtful", "doubtful", "doubtful"}},
      {"contested",
       {"disk 1: base a.d88, 31 sectors: 0 repaired, 0 added, 0 still bad, 1 "
        "contested",
        "  track 2 (C1 H0 R3 N3): contested (2 of 3 good copies hold the data "
        "taken); a.d88: good, b.d88: good, c.d88: good; taken from a.d88"},
       {"  トラック 2（C1 H0 R3 N3）: 食い違い（良好な 3 個のうち 2 "
        "個が採った内容）。a.d88: 良好、b.d88: 良好、c.d88: 良好。a.d88 "
        "のものを採りました"},
       {0, 0, 0, 1},
       {"good", "good", "good"},
       {}},
      {"deleted-good",
       {"  track 2 (C1 H0 R2 N3): repaired; a.d88: a CRC error in its data, "
        "b.d88: good, its data marked deleted; taken from b.d88",
        "  102: doubtful in a.d88 (sector 2 of track 2 (C1 H0): a CRC error in "
        "its data), doubtful in b.d88 (sector 2 of track 2 (C1 H0): its data "
        "marked deleted); doubtful in the merged image (sector 2 of track 2 "
        "(C1 H0): its data marked deleted)"},
       {"  トラック 2（C1 H0 R2 N3）: 修復。a.d88: データ部の CRC エラー、"
        "b.d88: 良好、削除データ（デリーテッドデータ）。b.d88 "
        "のものを採りました"},
       {1, 0, 0, 0},
       {"bad", "good"},
       {"doubtful", "doubtful", "doubtful"}},
      {"short-data",
       {"  track 2 (C1 H0 R2 N3): repaired; a.d88: short data (512 of 1024 "
        "bytes), b.d88: good; taken from b.d88",
        "  102: failed in a.d88 (sector 2 of track 2 (C1 H0) holds 512 bytes "
        "where 1024 are needed), read whole in b.d88; read whole from the "
        "merged image"},
       {"  トラック 2（C1 H0 R2 N3）: 修復。a.d88: データが短い（1024 "
        "バイトのうち 512 バイト）、b.d88: 良好。b.d88 のものを採りました"},
       {1, 0, 0, 0},
       {"bad", "good"},
       {"failed", "read", "read"}},
      {"fewer-disks",
       {"out.d88: 2 disks from a.d88, b.d88",
        "disk 1: base a.d88, 31 sectors: 0 repaired, 0 added, 0 still bad, 0 "
        "contested",
        "disk 2: base b.d88 (not in a.d88), 21 sectors: 0 repaired, 0 added, "
        "0 still bad, 0 contested"},
       {"ディスク 2 枚目: 基は b.d88（a.d88 にはなし）、セクター 21 "
        "個、うち修復 0 個、追加 0 個、不良のまま 0 個、食い違い 0 個"},
       {0, 0, 0, 0},
       {},
       {}},
      {"track-from-later",
       {"  track 3: its base is b.d88",
        "  102: failed in a.d88 (track 3 (C1 H1) is absent (its track-table "
        "entry is 0)), read whole in b.d88; read whole from the merged image"},
       {"  トラック 3: 基は b.d88"},
       {0, 0, 0, 0},
       {},
       {"failed", "read", "read"}},
      {"refused",
       {"disk 1 of b.d88 is not a dump of the same disk as disk 1 of a.d88: "
        "2 of 11 sectors compared agree"},
       {"b.d88 のディスク 1 枚目は、a.d88 のディスク 1 "
        "枚目と同じディスクのダンプではありません（比べた 11 "
        "セクターのうち一致は 2 個）"},
       {},
       {},
       {}},
  };
  return table;
}

// The added leading newline lets the first line match, and the trailing newline demands the whole
// line. So a shorter expected line never matches the start of a longer one.
bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Collects one string field from each element of a JSON array, keeping their order.
std::vector<std::string> Strings(const json& values, const char* key) {
  std::vector<std::string> out;
  for (const json& v : values) out.push_back(v.at(key).get<std::string>());
  return out;
}

TEST(MergeReportTest, SaysWhatEachCaseRescued) {
  const std::vector<d88::MergeCase> cases = d88::MergeCases();
  // Size and name checks come first, so that a table out of step with the cases fails plainly
  // rather than comparing the wrong rows.
  ASSERT_EQ(cases.size(), Table().size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Expected& want = Table()[i];
    ASSERT_EQ(cases[i].name, want.name);
    const Reported got = ReportOf(cases[i]);
    for (const std::string& line : want.english) {
      EXPECT_TRUE(HasLine(got.english, line)) << want.name << ": no line\n"
                                              << line << "\nin\n"
                                              << got.english;
    }
    for (const std::string& line : want.japanese) {
      EXPECT_TRUE(HasLine(got.japanese, line)) << want.name << ": no line\n"
                                               << line << "\nin\n"
                                               << got.japanese;
    }
    const json& line = got.line;
    // Only the refused case has no counts. Its JSON must carry refusals, no disks and an output
    // not written.
    if (want.counts.empty()) {
      EXPECT_FALSE(line.at("refusals").empty()) << want.name;
      EXPECT_TRUE(line.at("disks").empty()) << want.name;
      EXPECT_FALSE(line.at("output").at("written")) << want.name;
      continue;
    }
    // Every other case must merge without refusal, so its disk 1 is present to be checked.
    EXPECT_TRUE(line.at("refusals").empty()) << want.name;
    const json& disk = line.at("disks").at(0);
    EXPECT_EQ(disk.at("repaired"), want.counts[0]) << want.name;
    EXPECT_EQ(disk.at("added"), want.counts[1]) << want.name;
    EXPECT_EQ(disk.at("still_bad"), want.counts[2]) << want.name;
    EXPECT_EQ(disk.at("contested"), want.counts[3]) << want.name;
    if (want.copies.empty()) {
      EXPECT_TRUE(disk.at("outcomes").empty()) << want.name;
    } else {
      EXPECT_EQ(Strings(disk.at("outcomes").at(0).at("copies"), "state"),
                want.copies)
          << want.name;
    }
    if (want.file.empty()) {
      EXPECT_TRUE(disk.at("files").empty()) << want.name;
    } else {
      const json& file = disk.at("files").at(0);
      // The output's state is appended after the dumps' states to match the order in `file`.
      std::vector<std::string> states = Strings(file.at("dumps"), "state");
      states.push_back(file.at("output").at("state"));
      EXPECT_EQ(file.at("name"), "102") << want.name;
      EXPECT_EQ(states, want.file) << want.name;
    }
  }
}

// The JSON names each dump by its argument's position, from 1, wherever it
// names one, and tells each file's piece and why.
TEST(MergeReportTest, NamesDumpsFromOneInJson) {
  // cases[0] is the "repaired" case and cases.back() the "refused" one. Changing the order of
  // MergeCases would move what these checks read.
  const std::vector<d88::MergeCase> cases = d88::MergeCases();
  const json line = ReportOf(cases[0]).line;  // repaired
  EXPECT_EQ(line.at("dumps").at(1).at("dump"), 2);
  EXPECT_EQ(line.at("dumps").at(1).at("path"), "b.d88");
  EXPECT_EQ(line.at("output").at("path"), "out.d88");
  const json& disk = line.at("disks").at(0);
  // Both the base and the list of dumps holding the disk are counted from 1.
  EXPECT_EQ(disk.at("base"), 1);
  EXPECT_EQ(disk.at("dumps"), json::array({1, 2}));
  const json& sector = disk.at("outcomes").at(0);
  EXPECT_EQ(sector.at("taken"), 2);
  // The mark is derived from the copy's raw status, and the raw status is passed through as a
  // number.
  EXPECT_EQ(sector.at("copies").at(0).at("mark"), "data-crc-error");
  EXPECT_EQ(sector.at("copies").at(0).at("status"), 0xB0);
  const json& a = disk.at("files").at(0).at("dumps").at(0);
  EXPECT_EQ(a.at("dump"), 1);
  EXPECT_EQ(a.at("reason"), "data-crc-error");
  EXPECT_EQ(a.at("piece").at("r"), 2);
  EXPECT_EQ(a.at("piece").at("from"), 1024);

  // The refusal fields are shifted to count from 1 like the rest: dump 2 was compared against base
  // 1 on disk 1.
  const json refused = ReportOf(cases.back()).line;
  const json& refusal = refused.at("refusals").at(0);
  EXPECT_EQ(refusal.at("disk"), 1);
  EXPECT_EQ(refusal.at("dump"), 2);
  EXPECT_EQ(refusal.at("base"), 1);
  EXPECT_EQ(refusal.at("compared"), 11);
  EXPECT_EQ(refusal.at("agreeing"), 2);
}

// A path that is not UTF-8 still gives one valid line.
TEST(MergeReportTest, JsonLineSurvivesPathsThatAreNotUtf8) {
  // Files are not gathered here, so ReportJson is given null files and writes no file states.
  const d88::MergeCase c = d88::MergeCases()[0];
  std::vector<DumpBytes> dumps;
  for (const d88::Bytes& bytes : c.dumps) {
    dumps.push_back(DumpBytes{bytes.data(), bytes.size()});
  }
  const Merge merge(dumps);
  // The first path starts with a byte that is not valid UTF-8, and so does the output path passed
  // below.
  const std::vector<std::string> paths = {"\xff.d88", "b.d88"};
  const std::string text = ReportJson(merge, nullptr, paths, "o\xfe", false);
  // The only newline must be the last character, so the report stays one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  const json line = json::parse(text);
  // The stray byte becomes the three UTF-8 bytes of U+FFFD, and the bytes after it are kept.
  EXPECT_EQ(line.at("dumps").at(0).at("path"), "\xEF\xBF\xBD.d88");
}

// A copy's words: a length that is not the nominal one, a mark beside it.
TEST(MergeReportTest, WordsEachCopy) {
  // One row per call of CopyWords: the copy's fields, the address's size code and the English
  // words expected.
  struct Row {
    CopyState state;
    uint8_t status, deleted;
    int32_t length;
    uint8_t n;
    const char* english;
  };
  // With n 1 the nominal length is 256. The last row's n 9 has no nominal length, so its length is
  // always reported.
  const Row rows[] = {
      {CopyState::kMissing, 0, 0, 0, 1, "missing"},
      {CopyState::kGood, 0, 0, 256, 1, "good"},
      {CopyState::kGood, 0, 0x10, 256, 1, "good, its data marked deleted"},
      {CopyState::kBad, 0xF0, 0, 256, 1, "no data mark"},
      {CopyState::kBad, 0x47, 0, 256, 1, "status 0x47"},
      {CopyState::kBad, 0, 0, 300, 1, "data of 300 bytes, not 256"},
      {CopyState::kBad, 0xB0, 0, 100, 1,
       "a CRC error in its data, short data (100 of 256 bytes)"},
      {CopyState::kBad, 0, 0, 128, 9, "data of 128 bytes for N9"},
  };
  // Fields a row does not set keep their SectorCopy defaults. For missing copies the length in the
  // row is never consulted.
  for (const Row& row : rows) {
    SectorCopy copy;
    copy.state = row.state;
    copy.status = row.status;
    copy.deleted = row.deleted;
    copy.length = row.length;
    EXPECT_EQ(CopyWords(copy, row.n, Language::kEnglish), row.english);
  }
}

}  // namespace
}  // namespace dorvex
