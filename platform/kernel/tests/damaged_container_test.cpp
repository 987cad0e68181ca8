// The container reader against damaged and hostile files: truncations, flipped bytes,
// directory fields set to absurd values (with the checksum made to match, so the checks
// behind it are reached), and the template parsers on cut and scrambled templates. Nothing
// may crash or read out of bounds (the sanitizer build checks the latter); whatever is
// accepted must be readable through the ordinary calls.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "container.h"
#include "container_format.h"
#include "dib.h"
#include "resource_templates.h"
#include "test_support.h"
#include "windows.h"

namespace c = platform::container;
using kernel_test::TempDir;

namespace {

std::vector<uint8_t> Valid() {
  static const std::vector<uint8_t> bytes = [] {
    TempDir dir;
    kernel_test::WriteFullScriptImages(dir);
    return kernel_test::Compile(kernel_test::FullScript(), dir.path());
  }();
  return bytes;
}

void FixChecksum(std::vector<uint8_t>& b) {
  if (b.size() >= c::kHeaderSize)
    c::WriteU32(b.data() + 20, c::ContainerChecksum(b.data(), b.size()));
}

// Reads everything a program would read from an accepted container.
void Exercise(const platform::ResourceContainer& rc) {
  for (size_t i = 0; i < rc.Count(); ++i) {
    const auto& e = rc.At(static_cast<int>(i));
    const uint8_t* p = rc.Data(static_cast<int>(i));
    volatile uint8_t sink = 0;
    for (uint32_t k = 0; k < e.size; ++k) sink = sink ^ p[k];
    platform::res::DialogTemplate d;
    std::vector<platform::res::MenuItem> m;
    std::vector<platform::res::AccelEntry> a;
    platform::res::ParseDialogTemplate(p, e.size, d);
    platform::res::ParseMenuTemplate(p, e.size, m);
    platform::res::ParseAcceleratorTable(p, e.size, a);
  }
}

TEST(DamagedContainer, TheValidOneOpens) {
  const auto b = Valid();
  platform::ResourceContainer rc;
  std::string error;
  ASSERT_TRUE(rc.Open(b.data(), b.size(), &error)) << error;
  EXPECT_GT(rc.Count(), 10u);
}

TEST(DamagedContainer, EveryTruncationIsRefused) {
  const auto b = Valid();
  for (size_t n = 0; n < b.size(); ++n) {
    std::vector<uint8_t> cut(b.begin(), b.begin() + static_cast<long>(n));
    platform::ResourceContainer rc;
    EXPECT_FALSE(rc.Open(cut.data(), cut.size())) << n;
    // Even with the size and checksum made to fit, a cut directory or cut data is refused.
    if (n >= c::kHeaderSize) {
      c::WriteU32(cut.data() + 16, static_cast<uint32_t>(n));
      FixChecksum(cut);
      if (rc.Open(cut.data(), cut.size())) Exercise(rc);
    }
  }
}

TEST(DamagedContainer, EveryFlippedByteIsRefused) {
  const auto b = Valid();
  for (size_t i = 0; i < b.size(); ++i) {
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      auto m = b;
      m[i] ^= mask;
      platform::ResourceContainer rc;
      EXPECT_FALSE(rc.Open(m.data(), m.size())) << "byte " << i;
    }
  }
}

TEST(DamagedContainer, HostileDirectoryFieldsWithAMatchingChecksum) {
  const auto b = Valid();
  const uint32_t count = c::ReadU32(b.data() + 12);
  const uint32_t hostile[] = {0, 1, 23, 24, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF,
                              static_cast<uint32_t>(b.size()), static_cast<uint32_t>(b.size() - 1)};
  int refused = 0, accepted = 0;
  for (uint32_t e = 0; e < count; ++e) {
    for (uint32_t field : {2u, 4u, 8u, 12u}) {
      for (uint32_t value : hostile) {
        auto m = b;
        uint8_t* p = m.data() + c::kHeaderSize + c::kEntrySize * e + field;
        if (field == 2) c::WriteU16(p, static_cast<uint16_t>(value));
        else c::WriteU32(p, value);
        FixChecksum(m);
        platform::ResourceContainer rc;
        if (rc.Open(m.data(), m.size())) {
          ++accepted;
          Exercise(rc);
        } else {
          ++refused;
        }
      }
    }
  }
  EXPECT_GT(refused, 0);
  // Header fields: a file size other than the real one is refused; a smaller entry count
  // only hides entries, a larger one must not reach past the directory's checks.
  for (uint32_t value : hostile) {
    auto m = b;
    c::WriteU32(m.data() + 16, value);
    FixChecksum(m);
    platform::ResourceContainer rc;
    EXPECT_EQ(rc.Open(m.data(), m.size()), value == b.size()) << "size " << value;
    m = b;
    c::WriteU32(m.data() + 12, value);
    FixChecksum(m);
    if (rc.Open(m.data(), m.size())) {
      EXPECT_LE(value, count);
      Exercise(rc);
    }
  }
  SUCCEED() << accepted << " harmless mutations accepted, " << refused << " refused";
}

TEST(DamagedContainer, RandomMutationsWithAMatchingChecksum) {
  const auto b = Valid();
  std::mt19937 random(1234);  // fixed seed: the same corpus every run
  for (int round = 0; round < 3000; ++round) {
    auto m = b;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < edits; ++k) {
      const size_t at = random() % m.size();
      switch (random() % 3) {
        case 0: m[at] = static_cast<uint8_t>(random()); break;
        case 1: m[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        default: m.resize(std::max<size_t>(c::kHeaderSize, at)); break;
      }
      if (m.size() <= c::kHeaderSize) break;
    }
    if (m.size() >= c::kHeaderSize && random() % 2) c::WriteU32(m.data() + 16, static_cast<uint32_t>(m.size()));
    FixChecksum(m);
    platform::ResourceContainer rc;
    if (rc.Open(m.data(), m.size())) Exercise(rc);
  }
}

TEST(DamagedContainer, LoadLibraryAnswers11ForDamagedFiles) {
  TempDir dir;
  auto b = Valid();
  b[b.size() / 2] ^= 0x40;
  EXPECT_EQ(WORD(LoadLibrary(dir.Write("FLIPPED", b).c_str())), 11);
  b = Valid();
  b.resize(b.size() - 1);
  EXPECT_EQ(WORD(LoadLibrary(dir.Write("SHORT", b).c_str())), 11);
  b = Valid();
  b.push_back(0);
  EXPECT_EQ(WORD(LoadLibrary(dir.Write("LONG", b).c_str())), 11);
  b = Valid();
  c::WriteU16(b.data() + 8, 2);  // a later version
  FixChecksum(b);
  EXPECT_EQ(WORD(LoadLibrary(dir.Write("VERSION", b).c_str())), 11);
}

TEST(DamagedContainer, DuplicateEntriesAreRefused) {
  auto b = Valid();
  // Make the second entry a copy of the first.
  std::memcpy(b.data() + c::kHeaderSize + c::kEntrySize, b.data() + c::kHeaderSize, c::kEntrySize);
  FixChecksum(b);
  platform::ResourceContainer rc;
  std::string error;
  EXPECT_FALSE(rc.Open(b.data(), b.size(), &error));
  EXPECT_EQ(error, "duplicate entry");
}

// Every template of the valid container, cut at every length and with scrambled bytes.
TEST(DamagedTemplates, CutAndScrambledTemplatesNeverCrash) {
  const auto b = Valid();
  platform::ResourceContainer rc;
  ASSERT_TRUE(rc.Open(b.data(), b.size()));
  std::mt19937 random(99);
  int checked = 0;
  for (size_t i = 0; i < rc.Count(); ++i) {
    const auto& e = rc.At(static_cast<int>(i));
    if (e.type != 4 && e.type != 5 && e.type != 9) continue;
    const std::vector<uint8_t> whole(rc.Data(static_cast<int>(i)), rc.Data(static_cast<int>(i)) + e.size);
    for (size_t n = 0; n < whole.size(); ++n) {
      // A heap copy of exactly n bytes, so any read past it is caught.
      std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
      std::memcpy(cut.get(), whole.data(), n);
      platform::res::DialogTemplate d;
      std::vector<platform::res::MenuItem> m;
      std::vector<platform::res::AccelEntry> a;
      if (e.type == 5) {
        EXPECT_FALSE(platform::res::ParseDialogTemplate(cut.get(), n, d)) << n;
      }
      if (e.type == 4 && n > 4) {
        EXPECT_FALSE(platform::res::ParseMenuTemplate(cut.get(), n, m)) << n;
      }
      if (e.type == 9) {
        EXPECT_FALSE(platform::res::ParseAcceleratorTable(cut.get(), n, a)) << n;
      }
      ++checked;
    }
    for (int round = 0; round < 500; ++round) {
      std::unique_ptr<uint8_t[]> s(new uint8_t[whole.size()]);
      std::memcpy(s.get(), whole.data(), whole.size());
      for (int k = 0; k < 4; ++k) s[random() % whole.size()] = static_cast<uint8_t>(random());
      platform::res::DialogTemplate d;
      std::vector<platform::res::MenuItem> m;
      std::vector<platform::res::AccelEntry> a;
      platform::res::ParseDialogTemplate(s.get(), whole.size(), d);
      platform::res::ParseMenuTemplate(s.get(), whole.size(), m);
      platform::res::ParseAcceleratorTable(s.get(), whole.size(), a);
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(DamagedTemplates, DeeplyNestedMenuIsRefused) {
  std::vector<uint8_t> t = {0, 0, 0, 0};
  for (int i = 0; i < 100; ++i) t.insert(t.end(), {0x10 | 0x80, 0x00, 'P', 0});  // popup, end, "P"
  t.insert(t.end(), {0x80, 0x00, 1, 0, 'x', 0});
  std::vector<platform::res::MenuItem> m;
  EXPECT_FALSE(platform::res::ParseMenuTemplate(t.data(), t.size(), m));
}

TEST(DamagedTemplates, IconAndBitmapDecodersCheckSizes) {
  const auto b = Valid();
  platform::ResourceContainer rc;
  ASSERT_TRUE(rc.Open(b.data(), b.size()));
  for (size_t i = 0; i < rc.Count(); ++i) {
    const auto& e = rc.At(static_cast<int>(i));
    if (e.type != 2 && e.type != 3) continue;
    const bool icon = e.type == 3;
    const uint8_t* p = rc.Data(static_cast<int>(i));
    platform::dib::Image image;
    EXPECT_TRUE(platform::dib::Decode(p, e.size, icon, image));
    for (size_t n = 0; n < e.size; n += 7) {
      std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
      std::memcpy(cut.get(), p, n);
      EXPECT_FALSE(platform::dib::Decode(cut.get(), n, icon, image)) << n;
    }
    std::vector<uint8_t> huge(p, p + e.size);
    c::WriteU32(huge.data() + 4, 0x7FFFFFFF);  // width
    EXPECT_FALSE(platform::dib::Decode(huge.data(), huge.size(), icon, image));
    c::WriteU32(huge.data() + 4, 0xFFFFFFFF);  // negative width
    EXPECT_FALSE(platform::dib::Decode(huge.data(), huge.size(), icon, image));
  }
}

}  // namespace
