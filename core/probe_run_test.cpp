/*
 * Tests ProbeImage, ProbeImageFrom and ProbeDisks on D88 images written into a scratch directory,
 * mostly the prepared fault images, by parsing the single JSON line each probe gives and checking
 * it against what each image expects. ProbeLine runs each probe in a new heap-held Probe. FindFile
 * and FindPiece walk a parsed disk to the file or piece that a case names. Other tests check that
 * the line is the same from memory, from a short reader, from kept disks and in summary form. They
 * also check which file keeps each name, and what the salvage directory holds and refuses.
 */
#include "core/probe_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/fault_images.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

using nlohmann::json;

// A run of its own, over a megabyte: never on the stack.
struct Probe {
  RunState run;
  DiskReport report;
};

// Each call gets a fresh Probe, so no state from an earlier image carries over. The two checks
// below together require exactly one newline, and only at the end, before the line is parsed.
json ProbeLine(const std::string& path, const ProbeSettings& settings = {}) {
  const auto probe = std::make_unique<Probe>();
  const ProbeResult result =
      ProbeImage(probe->run, probe->report, path, settings);
  EXPECT_EQ(result.line.back(), '\n') << path;
  EXPECT_EQ(result.line.find('\n'), result.line.size() - 1) << path;
  return json::parse(result.line);
}

// Element `i` of `array`.
const json& At(const json& array, int i) {
  // at() throws on an index past the end, so a missing disk or piece fails the test instead of
  // reading outside the array.
  return array.at(static_cast<size_t>(i));
}

// Returns the first file with that name, or null; the pointer points into `disk` and is valid only
// while that json lives.
const json* FindFile(const json& disk, const std::string& name) {
  for (const json& file : disk["files"]) {
    if (file["name"] == name) return &file;
  }
  return nullptr;
}

// The piece of `disk` that `what` names: a file's, or the identification
// block's or directory's among the disk's own pieces.
const json* FindPiece(const json& disk, const std::string& what, int piece) {
  // A file bearing the name wins, so `what` is looked up as a role among the disk's own pieces
  // only when no file has that name.
  if (const json* file = FindFile(disk, what))
    return &At((*file)["pieces"], piece);
  // k counts only pieces of the matching role, because && skips k++ otherwise. With roles
  // directory, identification, directory and `piece` 1, the second directory piece is returned.
  int k = 0;
  for (const json& p : disk["pieces"]) {
    if (p["role"] == what && k++ == piece) return &p;
  }
  return nullptr;
}

// Every fault image: the line says what its fault made, where and why.
TEST(ProbeRunTest, LocatesEachFaultAsItWasMade) {
  d88::ScratchDir scratch;
  for (const d88::FaultImage& image : d88::FaultImages()) {
    const std::string path = image.name + ".d88";
    ASSERT_TRUE(d88::WriteBytes(path, image.image));
    const json line = ProbeLine(path);
    EXPECT_EQ(line["image"], path);
    EXPECT_EQ(line["size"], image.image.size()) << image.name;
    ASSERT_EQ(line["disks"].size(), image.disks.size()) << image.name;
    for (const d88::ExpectedDisk& expected : image.disks) {
      // Disks are indexed by position minus one, so the line must list them in position order
      // starting from 1.
      const json& disk = At(line["disks"], expected.position - 1);
      EXPECT_EQ(disk["position"], expected.position) << image.name;
      EXPECT_EQ(disk["verdict"], expected.verdict) << image.name;
      EXPECT_EQ(disk["number"], expected.disk_number) << image.name;
      // A null mark offset is compared as -1, the value the expectations use for none.
      EXPECT_EQ(
          disk["mark_offset"].is_null() ? -1 : disk["mark_offset"].get<int>(),
          expected.mark_offset)
          << image.name;
      // Directory and file checks apply only to data disks.
      if (expected.verdict != "data-disk") continue;
      // "read", or the reason of its first piece not read.
      std::string directory = "read";
      std::vector<std::string> states;
      for (const json& p : disk["pieces"]) {
        if (p["role"] != "directory") continue;
        states.push_back(p["state"]);
        if (directory == "read") directory = states.back();
      }
      EXPECT_EQ(states, expected.directory_states) << image.name;
      EXPECT_EQ(disk["directory"], directory) << image.name;
      // Cross-checks the expectation's own flag against the derived state.
      EXPECT_EQ(directory == "read", expected.directory_read) << image.name;
      std::vector<std::string> names;
      for (const json& file : disk["files"]) names.push_back(file["name"]);
      EXPECT_EQ(names, expected.files) << image.name;
    }
    // Counts the expected failures, to be matched below against every failed file on every disk,
    // so an unexpected failure anywhere fails the test.
    int failed = 0;
    for (const d88::ExpectedFailure& expected : image.failures) {
      const json& disk = At(line["disks"], expected.position - 1);
      const json* file = FindFile(disk, expected.file);
      ASSERT_NE(file, nullptr) << image.name << " " << expected.file;
      ++failed;
      EXPECT_EQ((*file)["state"], "failed") << image.name;
      // A failed file never keeps its name.
      EXPECT_EQ((*file)["kept"], false) << image.name;
      EXPECT_EQ((*file)["reason"], expected.state) << image.name;
      // reason_piece indexes the piece whose state gave the reason; that piece's address and
      // extent are checked next.
      EXPECT_EQ((*file)["reason_piece"], expected.piece) << image.name;
      EXPECT_EQ((*file)["salvage"], expected.salvage) << image.name;
      const json& piece = At((*file)["pieces"], expected.piece);
      EXPECT_EQ(piece["track"], expected.track) << image.name;
      EXPECT_EQ(piece["c"], expected.c) << image.name;
      EXPECT_EQ(piece["h"], expected.h) << image.name;
      EXPECT_EQ(piece["r"], expected.r) << image.name;
      EXPECT_EQ(piece["n"], expected.n) << image.name;
      EXPECT_EQ(piece["from"], expected.from) << image.name;
      EXPECT_EQ(piece["length"], expected.length) << image.name;
      EXPECT_EQ(piece["held"], expected.held) << image.name;
      std::vector<std::string> states;
      for (const json& p : (*file)["pieces"]) states.push_back(p["state"]);
      EXPECT_EQ(states, expected.piece_states) << image.name;
    }
    // Counts only doubts on files. A doubt on the identification block or directory is checked
    // instead as the disk's field named by `what` plus "_doubt".
    int doubtful = 0;
    for (const d88::ExpectedDoubt& expected : image.doubts) {
      const json& disk = At(line["disks"], expected.position - 1);
      const json* piece = FindPiece(disk, expected.what, expected.piece);
      ASSERT_NE(piece, nullptr) << image.name << " " << expected.what;
      EXPECT_EQ((*piece)["doubt"], expected.doubt) << image.name;
      EXPECT_EQ((*piece)["status"], expected.status) << image.name;
      EXPECT_EQ((*piece)["deleted"], expected.deleted) << image.name;
      EXPECT_EQ((*piece)["twin"], expected.twin) << image.name;
      EXPECT_EQ((*piece)["track"], expected.track) << image.name;
      EXPECT_EQ((*piece)["r"], expected.r) << image.name;
      if (const json* file = FindFile(disk, expected.what)) {
        ++doubtful;
        EXPECT_EQ((*file)["state"], "doubtful") << image.name;
        EXPECT_EQ((*file)["reason"], expected.doubt) << image.name;
        EXPECT_EQ((*file)["reason_piece"], expected.piece) << image.name;
      } else {
        EXPECT_EQ(disk[expected.what + "_doubt"], expected.doubt) << image.name;
      }
    }
    // Nothing else failed or is doubtful.
    int failed_seen = 0, doubtful_seen = 0;
    for (const json& disk : line["disks"]) {
      for (const json& file : disk["files"]) {
        // Each comparison adds 1 when true and 0 otherwise.
        failed_seen += file["state"] == "failed";
        doubtful_seen += file["state"] == "doubtful";
      }
    }
    EXPECT_EQ(failed_seen, failed) << image.name;
    EXPECT_EQ(doubtful_seen, doubtful) << image.name;
  }
}

// The same bytes give the same line from memory as from a file, and the
// disks kept give it again; the source is for that run alone.
TEST(ProbeRunTest, SameLineFromMemoryAsFromTheFile) {
  d88::ScratchDir scratch;
  // One Probe serves every run in this test, so each run must leave `run` fit for the next.
  const auto probe = std::make_unique<Probe>();
  for (const d88::FaultImage& image : d88::FaultImages()) {
    const std::string path = image.name + ".d88";
    ASSERT_TRUE(d88::WriteBytes(path, image.image));
    const ImageSource held = HeldBytes(image.image.data(), image.image.size());
    for (const bool summary : {false, true}) {
      ProbeSettings settings;
      settings.summary = summary;
      const std::string line =
          ProbeImage(probe->run, probe->report, path, settings).line;
      EXPECT_EQ(
          ProbeImageFrom(probe->run, probe->report, path, held, settings).line,
          line)
          << image.name << " " << summary;
      bool opened = false;
      // Rebuilding the line from the kept disks and the held size must give the same text, so the
      // line depends on nothing else.
      const std::vector<ProbedDisk> disks =
          ProbeDisks(probe->run, probe->report, path, held, !summary, &opened);
      EXPECT_TRUE(opened) << image.name;
      EXPECT_EQ(summary ? JsonLine(SummaryJson(path, held.size, disks))
                        : ImageLine(path, held.size, disks),
                line)
          << image.name << " " << summary;
    }
  }
  // A later run of `run` on its own reads the file it names.
  EXPECT_EQ(probe->run.image_source.reader, nullptr);
}

// A reader short of its size reads as the bytes it gives, as a file cut
// there; one that gives none cannot be opened.
TEST(ProbeRunTest, AShortReaderReadsAsTheBytesItGives) {
  d88::ScratchDir scratch;
  const d88::Bytes whole = d88::FaultImages()[0].image;
  const auto probe = std::make_unique<Probe>();
  // Held sizes of none, 5000 bytes and half the image; each cut is also written as cut.d88, so the
  // reader can be compared with the file.
  for (const size_t held : {size_t{0}, size_t{5000}, whole.size() / 2}) {
    d88::Bytes cut(whole.begin(),
                   whole.begin() + static_cast<std::ptrdiff_t>(held));
    ASSERT_TRUE(d88::WriteBytes("cut.d88", cut));
    // Gives at most `length` bytes from `offset`, and none past the cut. With 5000 bytes held, an
    // offset of 4000 and a length of 2000, it gives 1000.
    const ImageReader reader = [](void* context, uint64_t offset, uint8_t* dst,
                                  size_t length) -> size_t {
      const d88::Bytes& bytes = *static_cast<const d88::Bytes*>(context);
      if (offset >= bytes.size()) return 0;
      const size_t count =
          std::min(length, bytes.size() - static_cast<size_t>(offset));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count,
                  dst);
      return count;
    };
    // The source claims the whole image's size while holding only `held` bytes; the line's size
    // follows that claim.
    const ImageSource source{reader, &cut, whole.size()};
    const json line = json::parse(
        ProbeImageFrom(probe->run, probe->report, "cut.d88", source, {}).line);
    bool opened = false;
    ProbeDisks(probe->run, probe->report, "cut.d88", source, true, &opened);
    // Only a reader that gives at least one byte opens.
    EXPECT_EQ(opened, held > 0) << held;
    if (held == 0) {
      EXPECT_EQ(line["error"], "cannot-open");
      continue;
    }
    EXPECT_EQ(line["size"], whole.size()) << held;
    // Apart from the size, the disks read exactly as when probing the cut file itself.
    EXPECT_EQ(line["disks"], ProbeLine("cut.d88")["disks"]) << held;
  }
}

// The counts of --summary are those of the full line, image by image.
TEST(ProbeRunTest, SummaryCountsWhatTheFullLineHolds) {
  d88::ScratchDir scratch;
  ProbeSettings summary;
  summary.summary = true;
  for (const d88::FaultImage& image : d88::FaultImages()) {
    const std::string path = image.name + ".d88";
    ASSERT_TRUE(d88::WriteBytes(path, image.image));
    const json full = ProbeLine(path);
    const json counts = ProbeLine(path, summary);
    // Counts taken from the full line, to be matched by the summary's fields.
    int data_disks = 0, files = 0, failed = 0, doubtful = 0;
    for (const json& disk : full["disks"]) {
      data_disks += disk["verdict"] == "data-disk";
      for (const json& file : disk["files"]) {
        ++files;
        failed += file["state"] == "failed";
        doubtful += file["state"] == "doubtful";
      }
    }
    EXPECT_EQ(counts["image"], path);
    EXPECT_EQ(counts["size"], full["size"]) << image.name;
    EXPECT_EQ(counts["disks"], full["disks"].size()) << image.name;
    EXPECT_EQ(counts["data_disks"], data_disks) << image.name;
    EXPECT_EQ(counts["files"], files) << image.name;
    EXPECT_EQ(counts["failed"], failed) << image.name;
    EXPECT_EQ(counts["doubtful"], doubtful) << image.name;
  }
}

// A file is kept when no later disk of its number reads its entry whole.
TEST(ProbeRunTest, KeepsTheFileTheConsoleLeavesUnderEachName) {
  d88::ScratchDir scratch;
  // Disks first, second and failing share number 1; other is number 2. The rows below show entry 0
  // of a number-1 disk as "100" and entry 5 as "105".
  d88::DataDisk first(1), second(1), other(2), failing(1);
  first.AddFile(0, 2, 1, d88::Pattern(100, 1));
  first.AddFile(5, 3, 1, d88::Pattern(100, 2));
  second.AddFile(0, 2, 1, d88::Pattern(100, 3));
  other.AddFile(5, 2, 1, d88::Pattern(100, 4));
  failing.SetEntry(5, 1, 9, 100);  // track 9 is absent
  ASSERT_TRUE(d88::WriteBytes(
      "image.d88", d88::BuildImage({first.disk(), second.disk(), other.disk(),
                                    failing.disk()})));
  const json line = ProbeLine("image.d88");
  struct Row {
    int disk;
    const char* name;
    bool kept;
  };
  // "100" on disk 0 is not kept because disk 1 reads its entry whole. Disk 0's "105" is kept
  // because the only later "105", on disk 3, fails. That failed file is not kept itself.
  const Row rows[] = {{0, "100", false},
                      {0, "105", true},
                      {1, "100", true},
                      {2, "205", true},
                      {3, "105", false}};
  for (const Row& row : rows) {
    const json* file = FindFile(At(line["disks"], row.disk), row.name);
    ASSERT_NE(file, nullptr) << row.disk << " " << row.name;
    EXPECT_EQ((*file)["kept"], row.kept) << row.disk << " " << row.name;
  }
}

// Whatever the input, one line: an image of nothing, or why it cannot be
// opened.
TEST(ProbeRunTest, AnyInputGivesALine) {
  d88::ScratchDir scratch;
  const d88::Bytes image = d88::DataDisk(1).Build();
  ASSERT_TRUE(d88::WriteBytes("empty.d88", {}));
  ASSERT_TRUE(d88::WriteBytes("text.d88", d88::Bytes(3000, 'x')));
  ASSERT_TRUE(d88::WriteBytes("cut.d88",
                              d88::Bytes(image.begin(), image.begin() + 1000)));
  std::filesystem::create_directory("dir.d88");
  struct Row {
    const char* path;
    const char* error;  // nullptr: opened
    size_t disks;
  };
  // Empty bytes and text both open; 1000 bytes of a real disk open with one disk whose
  // identification is unread. A directory and a missing path cannot be opened.
  const Row rows[] = {{"empty.d88", nullptr, 0},
                      {"text.d88", nullptr, 1},
                      {"cut.d88", nullptr, 1},
                      {"dir.d88", "cannot-open", 0},
                      {"missing.d88", "cannot-open", 0}};
  for (const Row& row : rows) {
    const json line = ProbeLine(row.path);
    EXPECT_EQ(line["image"], row.path);
    if (row.error != nullptr) {
      EXPECT_EQ(line["error"], row.error) << row.path;
      // The detail is never empty: it falls back to "cannot be read" when the system gave no
      // reason.
      EXPECT_FALSE(line["detail"].get<std::string>().empty()) << row.path;
      continue;
    }
    EXPECT_FALSE(line.contains("error")) << row.path;
    EXPECT_EQ(line["disks"].size(), row.disks) << row.path;
  }
  EXPECT_EQ(ProbeLine("cut.d88")["disks"][0]["verdict"],
            "identification-unread");
}

// A disk name that is not valid Shift_JIS still gives valid UTF-8.
TEST(ProbeRunTest, DecodesTheDiskName) {
  d88::ScratchDir scratch;
  const d88::DataDisk named(1, "\x83\x66\x81\x5B\x83\x5E ABC\x82");
  ASSERT_TRUE(d88::WriteBytes("image.d88", named.Build()));
  EXPECT_EQ(ProbeLine("image.d88")["disks"][0]["name"],
            "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF ABC\xEF\xBF\xBD");
}

// The salvaged parts are the readable pieces with zeros elsewhere, under
// the page's names, beside MISSING.txt; nothing is written over.
TEST(ProbeRunTest, SalvagesWhatThePageSalvagesAndWritesOverNothing) {
  d88::ScratchDir scratch;
  ProbeSettings settings;
  // Each image's parts land in out/<image file name>; the names differ, so the first pass refuses
  // nothing.
  settings.salvage_dir = "out";
  for (const d88::FaultImage& image : d88::FaultImages()) {
    const std::string path = image.name + ".d88";
    ASSERT_TRUE(d88::WriteBytes(path, image.image));
    const auto probe = std::make_unique<Probe>();
    const ProbeResult result =
        ProbeImage(probe->run, probe->report, path, settings);
    EXPECT_TRUE(result.refusals.empty()) << image.name;
    const std::filesystem::path into = std::filesystem::path("out") / path;
    for (const d88::ExpectedFailure& failure : image.failures) {
      EXPECT_EQ(d88::ReadBytes(into / failure.salvage), failure.salvaged)
          << image.name << " " << failure.salvage;
    }
    // MISSING.txt must exist exactly when the image has failures or doubts, since WriteSalvage
    // writes nothing when it has neither.
    EXPECT_EQ(std::filesystem::exists(into / "MISSING.txt"),
              !image.failures.empty() || !image.doubts.empty())
        << image.name;
  }
  // Again: every name is taken now, and each is said and left alone.
  const std::vector<d88::FaultImage> images = d88::FaultImages();
  const d88::FaultImage& image = images[0];
  ASSERT_FALSE(image.failures.empty());
  const std::filesystem::path taken =
      std::filesystem::path("out") / (image.name + ".d88") / "MISSING.txt";
  // MISSING.txt is replaced with known bytes, so the check at the end can tell whether the second
  // run wrote over it.
  ASSERT_TRUE(d88::WriteBytes(taken, {'k', 'e', 'p', 't'}));
  const auto probe = std::make_unique<Probe>();
  const ProbeResult again =
      ProbeImage(probe->run, probe->report, image.name + ".d88", settings);
  // One refusal for each salvaged file already written by the first pass, plus one for
  // MISSING.txt.
  EXPECT_EQ(again.refusals.size(), image.failures.size() + 1);
  bool named = false;
  for (const std::string& refusal : again.refusals) {
    // Must match WriteNewFile's message for a taken name exactly.
    named = named || refusal == taken.u8string() + ": exists; not written over";
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(d88::ReadBytes(taken), (d88::Bytes{'k', 'e', 'p', 't'}));
}

}  // namespace
}  // namespace dorvex
