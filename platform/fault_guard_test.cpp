#include "platform/fault_guard.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "platform/mapped_file.h"
#include "tests/d88_builder.h"
#include "tests/scratch_dir.h"
#endif

namespace dorvex {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

// A bus error the guard leaves alone is AddressSanitizer's to report, when
// it watches the program: it says so and exits 1.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORVEX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DORVEX_ADDRESS_SANITIZER)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A page or more on every system, so that a file cut to a few bytes leaves
// whole pages of its map past its end.
constexpr size_t kPageRoom = size_t{1} << 16;

struct CutCase {
  const char* what;
  bool watch_map;     // the guard watches the map; else other bytes only
  const char* named;  // the file the guard is told to remove, if any
  bool forget;        // and then told to forget it
  bool removed;       // the named file is gone afterwards
};

// Maps dump.d88, cuts it to a few bytes under the map and touches the map's
// last byte, the guard standing as `c` says. Returns only when no fault
// came.
void TouchPastTheCut(const CutCase& c) {
  MappedFile map;
  std::FILE* file = OpenForReading("dump.d88");
  if (file == nullptr) return;
  const bool mapped = map.Map(file);
  std::fclose(file);
  if (!mapped) return;
  fs::resize_file("dump.d88", 100);
  static const uint8_t other[kPageRoom] = {};
  std::vector<FaultGuard::Range> watched = {{other, sizeof other}};
  if (c.watch_map) watched.push_back({map.bytes(), map.size()});
  FaultGuard guard(watched, "not this message\n");
  guard.Say("dorvex: the dump was cut under its map\n");
  if (c.named != nullptr) guard.RemoveOnFault(c.named);
  if (c.forget) guard.ForgetFile();
  const volatile uint8_t* last = map.bytes() + map.size() - 1;
  (void)*last;
}

// A map that loses its pages ends the program with the guard's last
// message and without the file it names; a fault outside what it watches
// stops the program as it would have without it.
TEST(FaultGuardTest, EndsCleanlyOnlyForAWatchedMap) {
#ifdef DORVEX_TESTS_UNDER_QEMU
  GTEST_SKIP() << "qemu's user mode ends a program at a lost page of a mapped "
                  "file instead of handing the signal to its handler";
#endif
  GTEST_FLAG_SET(death_test_style, "fast");  // the test's directory kept
  const CutCase cases[] = {
      {"watched, a file named", true, "out.merging", false, true},
      {"watched, the file forgotten", true, "out.merging", true, false},
      {"watched, no file named", true, nullptr, false, false},
      {"not watched", false, "out.merging", false, false},
  };
  for (const CutCase& c : cases) {
    d88::ScratchDir scratch;
    ASSERT_TRUE(d88::WriteBytes("dump.d88", d88::Pattern(3 * kPageRoom, 5)));
    ASSERT_TRUE(d88::WriteBytes("out.merging", d88::Pattern(10, 1)));
    if (c.watch_map) {
      EXPECT_EXIT(TouchPastTheCut(c), ::testing::ExitedWithCode(1),
                  "^dorvex: the dump was cut under its map\n$")
          << c.what;
    } else if (kSanitized) {
      // The sanitizer takes the fault first, and ends the run its own way.
      EXPECT_DEATH(TouchPastTheCut(c), "AddressSanitizer") << c.what;
    } else {
      EXPECT_EXIT(TouchPastTheCut(c), ::testing::KilledBySignal(SIGBUS), "")
          << c.what;
    }
    EXPECT_EQ(fs::exists("out.merging"), !c.removed) << c.what;
  }
}

void OwnHandler(int, siginfo_t*, void*) {}

// The handler the signal had is its own again once the guard is gone.
TEST(FaultGuardTest, GivesTheSignalBack) {
  struct sigaction own = {};
  own.sa_sigaction = OwnHandler;
  own.sa_flags = SA_SIGINFO;
  struct sigaction first;
  ASSERT_EQ(sigaction(SIGBUS, &own, &first), 0);
  struct sigaction during;
  {
    const FaultGuard guard({}, "");
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &during), 0);
  }
  struct sigaction after;
  ASSERT_EQ(sigaction(SIGBUS, &first, &after), 0);
  EXPECT_NE(during.sa_sigaction, OwnHandler);
  EXPECT_EQ(after.sa_sigaction, OwnHandler);
  EXPECT_NE(after.sa_flags & SA_SIGINFO, 0);
}

#endif

}  // namespace
}  // namespace dorvex
