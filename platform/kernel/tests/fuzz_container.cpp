// libFuzzer target (clang builds only): any bytes as a resource container, and every entry
// of an accepted one through the template parsers and the DIB decoder.
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ && ninja -C build-fuzz fuzz_container
//   build-fuzz/platform/kernel/tests/fuzz_container -max_total_time=120 CORPUS_DIR
// (seed the corpus with a compiled container, e.g. TAVENLL.ENG).
#include <cstddef>
#include <cstdint>

#include <vector>

#include "container.h"
#include "container_format.h"
#include "dib.h"
#include "resource_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The checksum would stop nearly every mutation at the door: fix it in a copy so the
  // checks behind it are what gets fuzzed.
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= platform::container::kHeaderSize)
    platform::container::WriteU32(bytes.data() + 20,
                                  platform::container::ContainerChecksum(bytes.data(), bytes.size()));
  platform::ResourceContainer rc;
  if (rc.Open(bytes.data(), bytes.size())) {
    for (size_t i = 0; i < rc.Count(); ++i) {
      const auto& e = rc.At(static_cast<int>(i));
      const uint8_t* p = rc.Data(static_cast<int>(i));
      platform::res::DialogTemplate d;
      std::vector<platform::res::MenuItem> m;
      std::vector<platform::res::AccelEntry> a;
      platform::dib::Image image;
      WORD id;
      platform::res::ParseDialogTemplate(p, e.size, d);
      platform::res::ParseMenuTemplate(p, e.size, m);
      platform::res::ParseAcceleratorTable(p, e.size, a);
      platform::dib::Decode(p, e.size, e.type == 3, image);
      platform::dib::FirstIconOfGroup(p, e.size, id);
    }
  }
  // The parsers also on the raw bytes, so they are reached without a valid container.
  platform::res::DialogTemplate d;
  std::vector<platform::res::MenuItem> m;
  std::vector<platform::res::AccelEntry> a;
  platform::dib::Image image;
  platform::res::ParseDialogTemplate(data, size, d);
  platform::res::ParseMenuTemplate(data, size, m);
  platform::res::ParseAcceleratorTable(data, size, a);
  platform::dib::Decode(data, size, size % 2 == 0, image);
  return 0;
}
