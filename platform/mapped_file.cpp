#include "platform/mapped_file.h"

#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace dorvex {

namespace {

#ifdef _WIN32

// A read-only view of the first `size` bytes of the open `file`; nullptr
// when it is no file on a disk (a pipe, a console) or Windows refuses. While
// the view stands, Windows refuses to cut the file shorter than it.
const uint8_t* MapView(std::FILE* file, size_t size) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    return nullptr;
  }
  const HANDLE mapping =
      CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return nullptr;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  // The view keeps the mapping, and through it the file, until it goes.
  CloseHandle(mapping);
  return static_cast<const uint8_t*>(view);
}

void UnmapView(const uint8_t* bytes, size_t) { UnmapViewOfFile(bytes); }

#else  // POSIX

// A read-only map of the first `size` bytes of the open `file`; nullptr
// when it is no regular file or the system refuses. The file opened for
// reading can only be mapped for reading: nothing can write through it.
const uint8_t* MapView(std::FILE* file, size_t size) {
  const int fd = fileno(file);
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) return nullptr;
  return static_cast<const uint8_t*>(view);
}

void UnmapView(const uint8_t* bytes, size_t size) {
  munmap(const_cast<uint8_t*>(bytes), size);
}

#endif

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      identity_(other.identity_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    identity_ = other.identity_;
  }
  return *this;
}

bool MappedFile::Map(std::FILE* file) {
  Unmap();
  identity_ = IdentifyFile(file);
  const size_t size = static_cast<size_t>(identity_.size);
  // An empty file has nothing to map, and the systems refuse to; a pipe,
  // whose size says nothing, is told apart by MapView.
  if (!identity_.known || size == 0 || size != identity_.size) return false;
  bytes_ = MapView(file, size);
  if (bytes_ == nullptr) return false;
  size_ = size;
  return true;
}

void MappedFile::Unmap() {
  if (bytes_ != nullptr) UnmapView(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

}  // namespace dorvex
