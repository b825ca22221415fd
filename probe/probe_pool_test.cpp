#include "probe/probe_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/fault_images.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

// A run of its own, over a megabyte: never on the stack.
struct Probe {
  RunState run;
  DiskReport report;
};

// Under threads the lines come in the order of the images, a missing one
// among them.
TEST(ProbeRunTest, KeepsTheOrderOfTheImagesUnderThreads) {
  d88::ScratchDir scratch;
  std::vector<std::string> paths;
  for (int round = 0; round < 3; ++round) {
    for (const d88::FaultImage& image : d88::FaultImages()) {
      paths.push_back(image.name + ".d88");
      if (round == 0) {
        ASSERT_TRUE(d88::WriteBytes(paths.back(), image.image));
      }
    }
    paths.push_back("missing.d88");
  }
  std::vector<std::string> alone;
  for (const std::string& path : paths) {
    const auto probe = std::make_unique<Probe>();
    alone.push_back(ProbeImage(probe->run, probe->report, path, {}).line);
  }
  for (const int threads : {1, 3, 8}) {
    std::vector<std::string> lines;
    std::vector<bool> opened;
    ProbeAll(paths, threads, ProbeSettings(), [&](const ProbeResult& result) {
      lines.push_back(result.line);
      opened.push_back(result.opened);
    });
    ASSERT_EQ(lines.size(), paths.size()) << threads;
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(lines[i], alone[i]) << threads << " " << i;
      EXPECT_EQ(opened[i], paths[i] != "missing.d88") << threads << " " << i;
    }
  }
}

}  // namespace
}  // namespace dorvex
