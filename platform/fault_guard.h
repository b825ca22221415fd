#ifndef DORVEX_PLATFORM_FAULT_GUARD_H_
#define DORVEX_PLATFORM_FAULT_GUARD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dorvex {

// While a guard stands, a bus error in reading one of the ranges it watches
// (the pages of a mapped file that another program cut shorter, or that the
// disk failed to give back) ends the program cleanly: its message on
// standard error, the file it was told of removed, exit status 1. A bus
// error anywhere else stops the program as it would have without the guard.
// On Windows, which refuses to cut a mapped file, it does nothing.
// One guard at a time: a signal's handler is the whole process's.
class FaultGuard {
 public:
  struct Range {
    const uint8_t* bytes;
    size_t size;
  };

  // Watches `ranges` and, on a fault in them, says `message`, which must
  // stay as long as the guard (a literal).
  FaultGuard(const std::vector<Range>& ranges, const char* message);
  // Gives the signal back to the handler it had before.
  ~FaultGuard();
  FaultGuard(const FaultGuard&) = delete;
  FaultGuard& operator=(const FaultGuard&) = delete;

  // Says `message` instead from now on; it must stay as long as the guard.
  void Say(const char* message);

  // Removes the file under `path` on a fault from now on, in place of any
  // named before; a name longer than any the system takes names none.
  void RemoveOnFault(const char* path);

  // Removes no file on a fault from now on.
  void ForgetFile();

 private:
  std::vector<Range> ranges_;
};

}  // namespace dorvex

#endif  // DORVEX_PLATFORM_FAULT_GUARD_H_
