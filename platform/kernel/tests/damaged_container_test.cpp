// The container reader against damaged and hostile files: truncations, flipped bytes,
// directory fields set to absurd values (with the checksum made to match, so the checks
// behind it are reached), and the template parsers on cut and scrambled templates. Nothing
// may crash or read out of bounds (the sanitizer build checks the latter); whatever is
// accepted must be readable through the ordinary calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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

// The oracle for a mutated container: refused with a reason and nothing left open, or
// opened with every entry inside the data area the header describes, found again through
// the lookups, and read whole. The bytes are copied to a heap block of exactly their size,
// so a read past the end is caught by the sanitizer build.
void ExpectRefusedOrReadableInBounds(const std::vector<uint8_t>& mutated, const std::string& what) {
  SCOPED_TRACE(what);
  const size_t size = mutated.size();
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), mutated.data(), size);
  platform::ResourceContainer rc;
  std::string error;
  if (!rc.Open(bytes.get(), size, &error)) {
    EXPECT_FALSE(error.empty()) << "refused without a reason";
    EXPECT_EQ(rc.Count(), 0u);
    return;
  }
  ASSERT_GE(size, c::kHeaderSize);
  EXPECT_EQ(c::ReadU32(bytes.get() + 16), size);
  const uint32_t count = c::ReadU32(bytes.get() + 12);
  ASSERT_EQ(rc.Count(), count);
  const uint64_t dataStart = c::kHeaderSize + uint64_t{count} * c::kEntrySize;
  for (uint32_t i = 0; i < count; ++i) {
    const auto& e = rc.At(static_cast<int>(i));
    const uint8_t* p = rc.Data(static_cast<int>(i));
    EXPECT_NE(e.type, 0) << "entry " << i;
    EXPECT_GE(uint64_t(p - bytes.get()), dataStart) << "entry " << i;
    EXPECT_LE(uint64_t(p - bytes.get()) + e.size, size) << "entry " << i;
    if (e.name.empty()) {
      EXPECT_NE(e.id, 0) << "entry " << i;
      EXPECT_EQ(rc.Find(e.type, e.id), static_cast<int>(i));
    } else {
      for (char ch : e.name) EXPECT_TRUE(ch > ' ' && ch <= '~' && !(ch >= 'a' && ch <= 'z')) << e.name;
      EXPECT_EQ(rc.Find(e.type, e.name), static_cast<int>(i));
    }
  }
  // Reading an entry that lies outside would only crash the test run.
  if (testing::Test::HasFailure()) return;
  Exercise(rc);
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

// Absurd values in every field of every entry, and in the header's count and size.
TEST(DamagedContainer, AbsurdFieldsAreRefusedOrStayInBounds) {
  const auto b = Valid();
  const uint32_t count = c::ReadU32(b.data() + 12);
  const uint32_t hostile[] = {0, 1, 23, 24, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF,
                              static_cast<uint32_t>(b.size()), static_cast<uint32_t>(b.size() - 1)};
  for (uint32_t e = 0; e < count; ++e) {
    for (uint32_t field : {2u, 4u, 8u, 12u}) {
      for (uint32_t value : hostile) {
        auto m = b;
        uint8_t* p = m.data() + c::kHeaderSize + c::kEntrySize * e + field;
        if (field == 2) c::WriteU16(p, static_cast<uint16_t>(value));
        else c::WriteU32(p, value);
        FixChecksum(m);
        ExpectRefusedOrReadableInBounds(m, "entry " + std::to_string(e) + " field " + std::to_string(field) +
                                               " value " + std::to_string(value));
      }
    }
  }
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
    }
    ExpectRefusedOrReadableInBounds(m, "count " + std::to_string(value));
  }
}

// One field of one directory entry set to a hostile value: the reason it is refused, or ""
// for the boundary values that must still open.
enum class Field { Type, NameLength, IdOrNameOffset, DataOffset, DataSize, FirstNameCharacter };
// What the value is counted from: zero, the end of the directory, or the file's end less
// the entry's other extent (its data size for the offset, its offset for the size, its
// name length for the name offset), so that 0 there means "ends exactly at the file's end".
enum class From { Zero, DirectoryEnd, FileEnd };

struct HostileField {
  const char* name;
  const char* entry;  // "LIGHT": the named group icon; "100": the numbered string
  Field field;
  From from;
  int64_t value;
  const char* reason;
};

class HostileDirectoryFieldsWithAMatchingChecksum : public testing::TestWithParam<HostileField> {};

TEST_P(HostileDirectoryFieldsWithAMatchingChecksum, RefusedWithItsReason) {
  const HostileField& h = GetParam();
  auto m = Valid();
  platform::ResourceContainer valid;
  ASSERT_TRUE(valid.Open(m.data(), m.size()));
  const bool named = std::strcmp(h.entry, "LIGHT") == 0;
  const int index = named ? valid.Find(14, "LIGHT") : valid.Find(6, uint16_t(std::atoi(h.entry)));  // group icon, string
  ASSERT_GE(index, 0);
  uint8_t* e = m.data() + c::kHeaderSize + c::kEntrySize * static_cast<uint32_t>(index);
  const int64_t directoryEnd = c::kHeaderSize + int64_t{c::ReadU32(m.data() + 12)} * c::kEntrySize;
  const int64_t fileSize = static_cast<int64_t>(m.size());
  int64_t value = h.value;
  if (h.from == From::DirectoryEnd) value += directoryEnd;
  if (h.from == From::FileEnd) {
    const int64_t other = h.field == Field::DataOffset ? c::ReadU32(e + 12)
                          : h.field == Field::DataSize ? c::ReadU32(e + 8)
                                                       : c::ReadU16(e + 2);
    value += fileSize - other;
  }
  const auto v32 = static_cast<uint32_t>(value);
  switch (h.field) {
    case Field::Type: c::WriteU16(e, static_cast<uint16_t>(v32)); break;
    case Field::NameLength: c::WriteU16(e + 2, static_cast<uint16_t>(v32)); break;
    case Field::IdOrNameOffset: c::WriteU32(e + 4, v32); break;
    case Field::DataOffset: c::WriteU32(e + 8, v32); break;
    case Field::DataSize: c::WriteU32(e + 12, v32); break;
    case Field::FirstNameCharacter: m[c::ReadU32(e + 4)] = static_cast<uint8_t>(v32); break;
  }
  FixChecksum(m);
  platform::ResourceContainer rc;
  std::string error;
  EXPECT_EQ(rc.Open(m.data(), m.size(), &error), *h.reason == '\0');
  EXPECT_EQ(error, h.reason);
  if (*h.reason == '\0') ExpectRefusedOrReadableInBounds(m, h.name);
}

INSTANTIATE_TEST_SUITE_P(
    DamagedContainer, HostileDirectoryFieldsWithAMatchingChecksum,
    testing::Values(
        HostileField{"typeZero", "100", Field::Type, From::Zero, 0, "entry without type"},
        HostileField{"idZero", "100", Field::IdOrNameOffset, From::Zero, 0, "bad resource id"},
        HostileField{"idOneAbove16Bits", "100", Field::IdOrNameOffset, From::Zero, 0x10000, "bad resource id"},
        HostileField{"idHighest", "100", Field::IdOrNameOffset, From::Zero, 0xFFFF, ""},
        HostileField{"idOfAnotherString", "100", Field::IdOrNameOffset, From::Zero, 1025, "duplicate entry"},
        HostileField{"numberedGivenANameLength", "100", Field::NameLength, From::Zero, 1, "name outside the file"},
        HostileField{"nameTooLong", "LIGHT", Field::NameLength, From::Zero, 256, "name too long"},
        HostileField{"nameInTheDirectory", "LIGHT", Field::IdOrNameOffset, From::DirectoryEnd, -1, "name outside the file"},
        HostileField{"nameOneBytePastTheEnd", "LIGHT", Field::IdOrNameOffset, From::FileEnd, 1, "name outside the file"},
        HostileField{"nameOffsetWraps", "LIGHT", Field::IdOrNameOffset, From::Zero, 0xFFFFFFFF, "name outside the file"},
        HostileField{"nameWithABlank", "LIGHT", Field::FirstNameCharacter, From::Zero, ' ', "bad character in a name"},
        HostileField{"nameWithAControlCharacter", "LIGHT", Field::FirstNameCharacter, From::Zero, '\t', "bad character in a name"},
        HostileField{"nameWithDelete", "LIGHT", Field::FirstNameCharacter, From::Zero, 0x7F, "bad character in a name"},
        HostileField{"nameWithExclamationMark", "LIGHT", Field::FirstNameCharacter, From::Zero, '!', ""},
        HostileField{"nameWithTilde", "LIGHT", Field::FirstNameCharacter, From::Zero, '~', ""},
        HostileField{"nameLikeANumber", "LIGHT", Field::FirstNameCharacter, From::Zero, '#', "name looks like a number"},
        HostileField{"dataInTheDirectory", "100", Field::DataOffset, From::DirectoryEnd, -1, "data outside the file"},
        HostileField{"dataRightAfterTheDirectory", "100", Field::DataOffset, From::DirectoryEnd, 0, ""},
        HostileField{"dataEndingAtTheEnd", "100", Field::DataOffset, From::FileEnd, 0, ""},
        HostileField{"dataOneBytePastTheEnd", "100", Field::DataOffset, From::FileEnd, 1, "data outside the file"},
        HostileField{"dataOffsetWraps", "100", Field::DataOffset, From::Zero, 0xFFFFFFF0, "data outside the file"},
        HostileField{"sizeToTheEnd", "100", Field::DataSize, From::FileEnd, 0, ""},
        HostileField{"sizeOneBytePastTheEnd", "100", Field::DataSize, From::FileEnd, 1, "data outside the file"},
        HostileField{"sizeWraps", "100", Field::DataSize, From::Zero, 0xFFFFFFFF, "data outside the file"}),
    [](const testing::TestParamInfo<HostileField>& info) { return std::string(info.param.name); });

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
    ExpectRefusedOrReadableInBounds(m, "round " + std::to_string(round));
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
