#include "merge/file_states.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/command.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "image/image_file.h"

namespace dorvex {

namespace {

// Keeps, of each disk's report, the verdict and each file's state with the
// one piece that explains it: a disk's whole list of pieces would cost far
// more than the merge's memory budget allows across 64 disks and several
// images.
class FileKeeper : public RunObserver {
 public:
  explicit FileKeeper(ImageFiles* image) : image_(image) {}

  void OnSalvage(const DiskReport&, int32_t, const uint8_t*, int32_t) override {
  }

  void OnDisk(const DiskReport& report) override {
    ImageFiles::Disk disk;
    disk.verdict = report.verdict;
    for (int32_t i = 0; i < report.file_count; ++i) {
      const FileReport& f = report.files[i];
      ImageFiles::Disk::File file;
      file.entry = f.entry;
      file.name = f.name;
      file.length = f.length;
      const int32_t piece =
          f.failed_piece >= 0 ? f.failed_piece : f.doubtful_piece;
      file.copy.state = f.failed_piece >= 0     ? FileState::kFailed
                        : f.doubtful_piece >= 0 ? FileState::kDoubtful
                                                : FileState::kRead;
      if (piece >= 0 && piece < report.piece_count) {
        file.copy.piece = report.pieces[piece];
      }
      disk.files.push_back(std::move(file));
    }
    image_->disks.push_back(std::move(disk));
  }

 private:
  ImageFiles* image_;
};

// A run of its own, over a megabyte: never on the stack.
struct Run {
  RunState run;
  DiskReport report;
};

// The command over `source`, named `path`, writing nothing.
ImageFiles RunFiles(Run& r, const std::string& path,
                    const ImageSource& source) {
  ImageFiles image;
  FileKeeper keeper(&image);
  r.run.report = &r.report;
  r.run.writes_files = false;
  r.run.image_source = source;
  const MessageStream quiet = MessageStream::Nowhere();
  const char* const argv[] = {"dorvex-merge", path.c_str(), nullptr};
  image.opened =
      RunCommand(r.run, 2, argv, quiet, quiet, nullptr, &keeper) == 0;
  r.run.image_source = ImageSource();
  if (!image.opened) image.disks.clear();
  return image;
}

size_t ReadMerged(void* context, uint64_t offset, uint8_t* dst, size_t length) {
  return static_cast<const Merge*>(context)->Read(offset, dst, length);
}

// What `image` found of `entry` at disk `d` (from 0), and the file's name
// and length when it lists it.
FileCopy CopyOf(const ImageFiles& image, size_t d, int32_t entry) {
  FileCopy copy;
  if (d >= image.disks.size()) return copy;
  const ImageFiles::Disk& disk = image.disks[d];
  copy.verdict = disk.verdict;
  if (disk.verdict != DiskVerdict::kDataDisk) {
    copy.state = FileState::kNotDataDisk;
    return copy;
  }
  copy.state = FileState::kNotListed;
  for (const ImageFiles::Disk::File& f : disk.files) {
    if (f.entry == entry) return f.copy;
  }
  return copy;
}

}  // namespace

const char* FileStateName(FileState state) {
  switch (state) {
    case FileState::kNoDisk:
      return "no-disk";
    case FileState::kNotDataDisk:
      return "not-data-disk";
    case FileState::kNotListed:
      return "not-listed";
    case FileState::kFailed:
      return "failed";
    case FileState::kDoubtful:
      return "doubtful";
    case FileState::kRead:
      return "read";
  }
  return "unknown";
}

MergeFiles CompareFiles(const std::vector<ImageFiles>& dumps,
                        const ImageFiles& output) {
  MergeFiles merged;
  size_t positions = output.disks.size();
  for (const ImageFiles& dump : dumps) {
    merged.opened.push_back(dump.opened);
    positions = std::max(positions, dump.disks.size());
  }
  merged.output_opened = output.opened;
  for (size_t d = 0; d < positions; ++d) {
    // Each entry any run lists, with the name and length the first gives.
    std::map<int32_t, const ImageFiles::Disk::File*> entries;
    for (const ImageFiles& dump : dumps) {
      if (d >= dump.disks.size()) continue;
      for (const ImageFiles::Disk::File& f : dump.disks[d].files) {
        entries.emplace(f.entry, &f);
      }
    }
    if (d < output.disks.size()) {
      for (const ImageFiles::Disk::File& f : output.disks[d].files) {
        entries.emplace(f.entry, &f);
      }
    }
    for (const auto& [entry, first] : entries) {
      MergedFile file;
      file.position = static_cast<int32_t>(d + 1);
      file.entry = entry;
      file.name = first->name;
      file.length = first->length;
      bool whole = true;
      for (const ImageFiles& dump : dumps) {
        file.dumps.push_back(CopyOf(dump, d, entry));
        const FileState state = file.dumps.back().state;
        // A dump without the disk has no say in it.
        if (state != FileState::kNoDisk && state != FileState::kRead) {
          whole = false;
        }
      }
      file.output = CopyOf(output, d, entry);
      if (file.output.state != FileState::kRead) whole = false;
      if (!whole) merged.files.push_back(std::move(file));
    }
  }
  return merged;
}

MergeFiles FilesOf(const Merge& merge, const std::vector<DumpBytes>& dumps,
                   const std::vector<std::string>& paths) {
  const auto run = std::make_unique<Run>();
  std::vector<ImageFiles> found;
  for (size_t i = 0; i < dumps.size(); ++i) {
    const std::string path = i < paths.size() ? paths[i] : std::string();
    found.push_back(
        RunFiles(*run, path, HeldBytes(dumps[i].bytes, dumps[i].size)));
  }
  ImageSource output;
  output.reader = ReadMerged;
  // The reader only reads: Merge::Read is const.
  output.context = const_cast<Merge*>(&merge);
  output.size = merge.size();
  return CompareFiles(found, RunFiles(*run, "merged image", output));
}

}  // namespace dorvex
