/*
 * Checks CompareFiles against hand-built runs. Image turns one string a disk into an ImageFiles,
 * CompareFiles compares the dumps' runs with the output's, and Told renders each reported file as
 * text, so each case's expected result is a short list of strings.
 */
#include "merge/file_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvex {
namespace {

// An image's run: each disk a verdict and its files' states by entry; a
// disk of no files is written as "".
ImageFiles Image(const std::vector<std::string>& disks) {
  ImageFiles image;
  image.opened = true;
  for (const std::string& letters : disks) {
    ImageFiles::Disk disk;
    // An "x" disk gets a verdict other than kDataDisk and no files, so CopyOf reports
    // not-data-disk for every entry the other runs list at that position.
    if (letters == "x") {
      disk.verdict = DiskVerdict::kIdentificationUnread;
    }
    // One letter an entry from 0: r read, d doubtful, f failed, - unlisted.
    for (size_t i = 0; i < letters.size() && letters != "x"; ++i) {
      // An unlisted entry makes CopyOf fall through to not-listed; any letter other than r or d
      // counts as failed.
      if (letters[i] == '-') continue;
      ImageFiles::Disk::File file;
      file.entry = static_cast<int32_t>(i);
      file.name = "1" + std::to_string(i);
      file.copy.state = letters[i] == 'r'   ? FileState::kRead
                        : letters[i] == 'd' ? FileState::kDoubtful
                                            : FileState::kFailed;
      disk.files.push_back(file);
    }
    image.disks.push_back(disk);
  }
  return image;
}

// The files told of, as "position.entry:dump states/output state".
std::vector<std::string> Told(const MergeFiles& merged) {
  std::vector<std::string> told;
  for (const MergedFile& f : merged.files) {
    std::string line =
        std::to_string(f.position) + "." + std::to_string(f.entry) + ":";
    for (const FileCopy& copy : f.dumps) {
      // Each dump's state is followed by a comma, so two dumps that failed at entry 1 of the first
      // disk, with the output read, give "1.1:failed,failed,/read".
      line += std::string(FileStateName(copy.state)) + ",";
    }
    told.push_back(line + "/" + FileStateName(f.output.state));
  }
  return told;
}

TEST(FileStatesTest, TellsEachFileNotReadWholeEverywhere) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> dumps;
    std::vector<std::string> output;
    std::vector<std::string> told;
  };
  // In the no-say case the second dump holds one disk, so its state at position 2 is no-disk,
  // which does not count against the file being whole.
  const Case cases[] = {
      {"read whole everywhere: nothing to tell", {{"rr"}, {"rr"}}, {"rr"}, {}},
      {"failed in both, whole in the output",
       {{"rf"}, {"rf"}},
       {"rr"},
       {"1.1:failed,failed,/read"}},
      {"doubtful in one",
       {{"dr"}, {"rr"}},
       {"rr"},
       {"1.0:doubtful,read,/read"}},
      {"a dump without the disk has no say",
       {{"rr", "rr"}, {"rr"}},
       {"rr", "rr"},
       {}},
      {"a dump whose disk is no data disk",
       {{"rr", "x"}, {"rr", "rr"}},
       {"rr", "rr"},
       {"2.0:not-data-disk,read,/read", "2.1:not-data-disk,read,/read"}},
      {"an entry one directory lacks",
       {{"r-"}, {"rr"}},
       {"rr"},
       {"1.1:not-listed,read,/read"}},
      {"read whole in every dump, not in the output",
       {{"rr"}, {"rr"}},
       {"rd"},
       {"1.1:read,read,/doubtful"}},
  };
  for (const Case& c : cases) {
    std::vector<ImageFiles> dumps;
    for (const std::vector<std::string>& disks : c.dumps) {
      dumps.push_back(Image(disks));
    }
    EXPECT_EQ(Told(CompareFiles(dumps, Image(c.output))), c.told) << c.what;
  }
}

}  // namespace
}  // namespace dorvex
