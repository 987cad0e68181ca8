// Inside the kernel: the module registry shared by resources, icons and bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win_types.h"

namespace platform {

// Registers a block of resources that a program or a shared library embeds (the source
// tools/rc writes calls this at static initialisation). `anchor` is an address inside the
// embedding module; `library` tells a shared library from the program.
// Part of the library's interface: every module that embeds resources calls it.
PLATFORM_API void RegisterEmbeddedResources(const unsigned char* data, std::size_t size,
                                            const void* anchor, bool library);

namespace kernel {
// A copy of the bytes of a resource, found by numeric type; false when it is missing.
bool ReadResource(HINSTANCE module, LPCSTR name, WORD type, std::vector<uint8_t>& out);
// The module that holds the system's own resources (the platform library), or 0.
HINSTANCE SystemModule();
// Destroys the shared icons LoadIcon made from a module that is being freed.
void ForgetModuleIcons(HINSTANCE module);
}  // namespace kernel

}  // namespace platform
