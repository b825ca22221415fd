#ifndef DORVEX_PLATFORM_MAPPED_FILE_H_
#define DORVEX_PLATFORM_MAPPED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

namespace dorvex {

// A whole regular file seen in place, read-only: its bytes are the pages of
// the system's file cache themselves, never copied into the program's
// memory, and the system may drop them under memory pressure and read them
// back when they are touched again, as it cannot do with memory of the
// program's own.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the whole of the open `file`, giving back any file mapped before;
  // `file` stays the caller's to read or close, the map needing it no more.
  // False when it is not to be mapped: no regular file (a pipe, a FIFO, a
  // device), an empty one, or one larger than the address space; its bytes
  // are then to be read from `file`.
  // identity() is what IdentifyFile tells of `file` either way.
  bool Map(std::FILE* file);

  // The file's bytes while mapped; nullptr and 0 otherwise.
  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  void Unmap();

  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  FileIdentity identity_;
};

}  // namespace dorvex

#endif  // DORVEX_PLATFORM_MAPPED_FILE_H_
