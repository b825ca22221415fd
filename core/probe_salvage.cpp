/*
 * Writes a probe's salvage into one directory named after the image file: each salvaged file's
 * bytes under its salvage name, then MISSING.txt. Every file is created only if its name is free.
 * WriteNewFile turns each failure into a message naming the path. WriteSalvage collects these
 * messages and stops early only when the directory cannot be made.
 */
#include "core/probe_salvage.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace dorvex {

namespace {

namespace fs = std::filesystem;

// Creates `path` as a new file holding `bytes`; '' when written, else why
// not.
std::string WriteNewFile(const fs::path& path, const uint8_t* bytes,
                         size_t length) {
  const std::string name = path.u8string();
  // Set by CreateNewFile so that a name already taken can be told apart from other failures to
  // create.
  bool taken = false;
  const OutputHandle handle = CreateNewFile(name.c_str(), &taken);
  if (handle == kNoHandle) {
    return taken ? name + ": exists; not written over"
                 : name + ": cannot be created";
  }
  const bool written = WriteToFile(handle, bytes, length);
  // CloseFile runs before `written` is tested, so the handle is closed even after a failed write;
  // either failure gives the same message.
  if (!CloseFile(handle) || !written) return name + ": cannot be written";
  return std::string();
}

}  // namespace

std::vector<std::string> WriteSalvage(const std::string& dir,
                                      const std::string& image_path,
                                      const std::vector<SalvagedFile>& salvaged,
                                      const std::vector<DoubtfulDisk>& doubtful,
                                      Language language) {
  std::vector<std::string> refusals;
  if (salvaged.empty() && doubtful.empty()) return refusals;
  // Only the image path's last name is kept: with dir "out" and image "disks/a.d88", the files go
  // into out/a.d88.
  const fs::path into = fs::u8path(dir) / fs::u8path(image_path).filename();
  std::error_code error;
  // The error_code form reports failure instead of throwing; a directory that already exists is
  // not an error.
  fs::create_directories(into, error);
  if (error) {
    refusals.push_back(into.u8string() +
                       ": cannot be made: " + error.message());
    return refusals;
  }
  const auto note = [&refusals](std::string why) {
    if (!why.empty()) refusals.push_back(std::move(why));
  };
  for (const SalvagedFile& file : salvaged) {
    note(WriteNewFile(into / fs::u8path(file.salvage_name), file.bytes.data(),
                      file.bytes.size()));
  }
  // MISSING.txt is made from the lists, not from what was written, and is attempted even when some
  // files were refused.
  const std::string missing = MissingText(salvaged, doubtful, language);
  note(WriteNewFile(into / "MISSING.txt",
                    reinterpret_cast<const uint8_t*>(missing.data()),
                    missing.size()));
  return refusals;
}

}  // namespace dorvex
