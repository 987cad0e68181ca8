// taven_rc: compiles a resource script to a resource container or to a C++ source that
// embeds one.
//   taven_rc SCRIPT -o FILE                 container file (a language library)
//   taven_rc SCRIPT --cpp FILE [--library]  C++ source for a program (or a shared library)
//   -I DIR                                  a folder that #include may read from (repeatable)
//   --depfile FILE                          make-style list of the files read
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compiler.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: taven_rc SCRIPT (-o CONTAINER | --cpp SOURCE [--library]) [-I DIR]... [--depfile FILE]\n");
  return 2;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  // Written under a fresh name beside the target and renamed, so a failed run leaves no
  // half file behind, and a name planted there beforehand (a link, say) is never written.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  const char* bytes = static_cast<const char*>(data);
  for (size_t done = 0; ok && done < size;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

std::string Escaped(const std::string& path) {
  std::string s;
  for (char ch : path) {
    if (ch == ' ' || ch == '#' || ch == '\\') s += '\\';
    if (ch == '$') s += '$';
    s += ch;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script, output, cpp, depfile;
  std::vector<std::string> includeDirs;
  bool library = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "-o") {
      if (!value(output)) return Usage();
    } else if (a == "--cpp") {
      if (!value(cpp)) return Usage();
    } else if (a == "--depfile") {
      if (!value(depfile)) return Usage();
    } else if (a == "-I") {
      if (!value(includeDirs.emplace_back())) return Usage();
    } else if (a == "--library") {
      library = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (script.empty()) {
      script = a;
    } else {
      return Usage();
    }
  }
  if (script.empty() || (output.empty() == cpp.empty())) return Usage();

  const taven_rc::Result result = taven_rc::CompileFile(script, includeDirs);
  for (const std::string& e : result.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!result.errors.empty()) return 1;

  const std::string target = output.empty() ? cpp : output;
  bool ok;
  if (!output.empty()) {
    ok = WriteFile(output, result.container.data(), result.container.size());
  } else {
    const size_t slash = script.find_last_of('/');
    const std::string source =
        taven_rc::EmbeddingSource(result.container, slash == std::string::npos ? script : script.substr(slash + 1), library);
    ok = WriteFile(cpp, source.data(), source.size());
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write\n", target.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = Escaped(target) + ": " + Escaped(script);
    for (const std::string& in : result.inputs) deps += " \\\n  " + Escaped(in);
    deps += "\n";
    if (!WriteFile(depfile, deps.data(), deps.size())) {
      std::fprintf(stderr, "%s: cannot write\n", depfile.c_str());
      return 1;
    }
  }
  return 0;
}
