// The resource compiler: a resource script (see README.md) to a resource container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace taven_rc {

struct Result {
  std::vector<uint8_t> container;    // the container file's bytes
  std::vector<std::string> inputs;   // headers and image files read (for dependency tracking)
  std::vector<std::string> errors;   // "FILE:LINE: message"
};

// Compiles the script text; `path` names it in messages and is the base of relative image
// and header file names. An #include must name a file inside one of `includeDirs` (without
// any, inside the script's own folder).
Result CompileScript(const std::string& text, const std::string& path,
                     const std::vector<std::string>& includeDirs = {});
Result CompileFile(const std::string& path, const std::vector<std::string>& includeDirs = {});

// The C++ source that embeds a container and registers it at start-up under the module
// that holds it (library: a shared library, else the program).
std::string EmbeddingSource(const std::vector<uint8_t>& container, const std::string& scriptName, bool library);

}  // namespace taven_rc
