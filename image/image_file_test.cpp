#include "image/image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/d88_builder.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

TEST(ImageFileTest, OpenFailsForMissingFilesAndDirectories) {
  d88::ScratchDir scratch;
  ImageFile file;
  EXPECT_FALSE(file.Open("missing.d88"));
  EXPECT_FALSE(file.Open(""));
  EXPECT_FALSE(file.Open("."));
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(d88::WriteBytes("empty.d88", {}));
  EXPECT_TRUE(file.Open("empty.d88"));
  uint8_t byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0);
}

TEST(ImageFileTest, SeekRejectsNegativeOffsetsAndKeepsThePosition) {
  d88::ScratchDir scratch;
  ASSERT_TRUE(d88::WriteBytes("f", {1, 2, 3, 4}));
  ImageFile file;
  ASSERT_TRUE(file.Open("f"));
  ASSERT_TRUE(file.Seek(2));
  EXPECT_FALSE(file.Seek(-1));
  EXPECT_FALSE(file.Skip(-3));
  uint8_t byte = 0;
  ASSERT_EQ(file.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 3);
  EXPECT_TRUE(file.Seek(1000));
  EXPECT_EQ(file.Read(&byte, 1), 0);
  EXPECT_EQ(file.Read(&byte, 0), 0);
  EXPECT_EQ(file.Read(&byte, -5), 0);
}

// Random seeks, reads and peeks of `file`, which holds `content`, each
// checked against it.
void AccessAtRandom(ImageFile& file, const d88::Bytes& content) {
  const size_t size = content.size();
  std::mt19937 random(42);
  std::vector<uint8_t> got(2 * ImageFile::kBufferSize);
  int64_t position = 0;
  for (int step = 0; step < 2000; ++step) {
    const int kind = static_cast<int>(random() % 4);
    if (kind == 0) {
      position = static_cast<int64_t>(random() % (size + 100));
      ASSERT_TRUE(file.Seek(position));
    } else if (kind == 1) {
      const int64_t delta = static_cast<int64_t>(random() % 70000) - 20000;
      if (position + delta >= 0) {
        ASSERT_TRUE(file.Skip(delta));
        position += delta;
      }
    } else if (kind == 2) {
      // Near a block's edge or the file's end, where a peek straddles them.
      const int64_t edge =
          random() % 2 == 0
              ? static_cast<int64_t>(size)
              : static_cast<int64_t>(random() % 4) * ImageFile::kBufferSize;
      const int64_t at = std::max<int64_t>(
          0, edge - 70 + static_cast<int64_t>(random() % 100));
      const int32_t length =
          1 + static_cast<int32_t>(random() % ImageFile::kMaxPeek);
      const uint8_t* peeked = file.Peek(at, length);
      if (at + length > static_cast<int64_t>(size)) {
        ASSERT_EQ(peeked, nullptr) << "step " << step;
      } else {
        ASSERT_NE(peeked, nullptr) << "step " << step;
        ASSERT_TRUE(
            std::equal(peeked, peeked + length,
                       content.begin() + static_cast<std::ptrdiff_t>(at)))
            << "step " << step;
      }
    } else {
      const int32_t length = static_cast<int32_t>(
          random() % 2 == 0 ? random() % 64 : random() % got.size());
      const int32_t count = file.Read(got.data(), length);
      const int64_t left =
          std::max<int64_t>(0, static_cast<int64_t>(size) - position);
      ASSERT_EQ(count, std::min<int64_t>(length, left)) << "step " << step;
      ASSERT_TRUE(
          std::equal(got.begin(), got.begin() + count,
                     content.begin() + static_cast<std::ptrdiff_t>(position)))
          << "step " << step;
      position += count;
    }
  }
}

// Random seeks, reads and peeks, across buffer boundaries and past the end,
// must give exactly the bytes of the file, or of the same bytes held in
// memory; a peek leaves the position.
TEST(ImageFileTest, RandomAccessMatchesTheFile) {
  d88::ScratchDir scratch;
  const size_t size = 3 * ImageFile::kBufferSize + 777;
  const d88::Bytes content = d88::Pattern(size, 7);
  ASSERT_TRUE(d88::WriteBytes("f", content));
  for (const bool held : {false, true}) {
    ImageFile file;
    ASSERT_TRUE(held
                    ? file.OpenSource(HeldBytes(content.data(), content.size()))
                    : file.Open("f"));
    EXPECT_EQ(file.Identity().known, !held);
    EXPECT_EQ(file.Identity().size, size);
    AccessAtRandom(file, content);
  }
}

// Some of `content`, claiming all of it: the reader gives `held` bytes of
// any read and, when `over`, claims one more than asked.
struct ShortReader {
  const d88::Bytes* content;
  uint64_t held;
  bool over;
  uint64_t furthest = 0;  // the end of the furthest read asked for

  static size_t Read(void* context, uint64_t offset, uint8_t* dst,
                     size_t length) {
    ShortReader& reader = *static_cast<ShortReader*>(context);
    reader.furthest = std::max(reader.furthest, offset + length);
    const uint64_t end = std::min<uint64_t>(offset + length, reader.held);
    const size_t count = end > offset ? static_cast<size_t>(end - offset) : 0;
    std::copy_n(reader.content->begin() + static_cast<std::ptrdiff_t>(offset),
                count, dst);
    return count + (reader.over ? size_t{1} : size_t{0});
  }
};

// A reader that falls short fails the read there, as a read error does:
// before the first byte the source does not open; later, reads end there.
// No read is asked for past the size.
TEST(ImageFileTest, ASourceFallingShortEndsItsReads) {
  const d88::Bytes content = d88::Pattern(2 * ImageFile::kBufferSize, 3);
  struct Row {
    uint64_t held;
    bool over;
    bool opens;
    int32_t readable;  // of a read of the whole
  };
  const Row rows[] = {
      {0, false, false, 0},
      {content.size(), true, false, 0},
      {1000, false, true, 1000},
      {ImageFile::kBufferSize + 5, false, true, ImageFile::kBufferSize + 5},
      {content.size(), false, true, 2 * ImageFile::kBufferSize}};
  std::vector<uint8_t> got(content.size() + 10);
  for (const Row& row : rows) {
    ShortReader reader{&content, row.held, row.over};
    ImageFile file;
    ASSERT_EQ(file.OpenSource({ShortReader::Read, &reader, content.size()}),
              row.opens)
        << row.held;
    if (!row.opens) continue;
    EXPECT_EQ(file.Read(got.data(), static_cast<int32_t>(got.size())),
              row.readable)
        << row.held;
    EXPECT_TRUE(
        std::equal(got.begin(), got.begin() + row.readable, content.begin()))
        << row.held;
    EXPECT_LE(reader.furthest, content.size()) << row.held;
  }
}

}  // namespace
}  // namespace dorvex
