// The resource compiler: a resource script (see README.md) to a resource container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace taven_rc {

struct Result {
  std::vector<uint8_t> container;    // the container file's bytes
  std::vector<std::string> inputs;   // image files read (for dependency tracking)
  std::vector<std::string> errors;   // "FILE:LINE: message"
};

// Compiles the script text; `path` names it in messages and is the base of relative image
// file names.
Result CompileScript(const std::string& text, const std::string& path);
Result CompileFile(const std::string& path);

// The C++ source that embeds a container and registers it at start-up under the module
// that holds it (library: a shared library, else the program).
std::string EmbeddingSource(const std::vector<uint8_t>& container, const std::string& scriptName, bool library);

}  // namespace taven_rc
