// Modules: the program, shared libraries that embed resources, and resource containers
// loaded by file name; the resource calls that look into them.
#include "modules.h"

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "container.h"
#include "container_format.h"
#include "win_kernel.h"

namespace platform {
namespace {

// Keeps one registry of modules and answers the resource calls from it. A module enters when
// embedded data registers itself, when GetModuleHandle recognises a library of the process, or
// when LoadLibrary reads a container file. Its blocks are then searched in the order they were
// added. FindResource turns a hit into an HRSRC, which SizeofResource and LoadResource resolve
// again, while ReadResource and LoadString go straight to the bytes. The registry's methods take
// no lock themselves: callers hold its mutex across the call and for as long as they use the
// pointers it returns.
constexpr WORD kFirstModule = 32;  // below 32 are LoadLibrary's failure values
constexpr WORD kProgramModule = kFirstModule;

// The kind decides lifetime: FreeLibrary counts down and removes only a Container, while Program
// and Library entries stay registered. GetProcAddress refuses a Container, which holds data and no
// symbols.
enum class ModuleKind { Program, Library, Container };

// Held through unique_ptr so its address stays put when a module gains further blocks;
// FoundResource keeps raw pointers to it. The container points into the bytes it was opened on, so
// `owned` must not be resized after Open.
struct Block {
  std::vector<uint8_t> owned;  // a loaded file; embedded blocks live in the module's image
  ResourceContainer container;
};

struct Module {
  WORD handle = 0;
  ModuleKind kind = ModuleKind::Program;
  std::string path;
  std::string name;  // upper case, for GetModuleHandle
  int users = 0;
  // Different for every module ever added, unlike the handle, which is given out again after
  // removal.
  uint32_t serial = 0;
  std::vector<std::unique_ptr<Block>> blocks;
};

// What an HRSRC stands for. The block pointer is valid only while its module is registered, which
// is why Remove drops these records together with the module.
struct FoundResource {
  WORD module;
  uint32_t serial;
  const Block* block;
  int index;
};

// Reduces a path to the name modules are looked up by: directory, a leading "lib" and everything
// from the first dot go, the rest becomes upper case. "/opt/app/libbars.so.1" gives "BARS", and so
// does "bars.dll". Without a slash, npos + 1 wraps to 0 and the whole string is kept.
std::string UpperName(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  if (base.size() > 3 && base.compare(0, 3, "lib") == 0) base = base.substr(3);
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  for (char& ch : base) ch = container::UpperAscii(ch);
  return base;
}

// Modules are matched by comparing path strings, so links and relative spellings of one file must
// come out the same. If the path cannot be resolved, it is used as given.
std::string ResolvedPath(const char* path) {
  char buffer[PATH_MAX];
  if (realpath(path, buffer)) return buffer;
  return path;
}

class Registry {
 public:
  std::mutex mutex;

  Registry() {
    auto program = std::make_unique<Module>();
    program->handle = kProgramModule;
    program->kind = ModuleKind::Program;
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, hence the assign with an explicit length. On failure the
    // path stays empty and GetModuleFileName answers 0 for the program.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) program->path.assign(buffer, static_cast<size_t>(n));
    program->name = UpperName(program->path);
    program->users = 1;
    program->serial = ++serials_;
    modules_[kProgramModule] = std::move(program);
  }

  // Handle 0 means the program, so callers may pass a null instance. An unknown handle gives
  // nullptr.
  Module* Get(HINSTANCE h) {
    const WORD value = h == 0 ? kProgramModule : WORD(h);
    auto it = modules_.find(value);
    return it == modules_.end() ? nullptr : it->second.get();
  }

  Module* ByPath(const std::string& path) {
    for (auto& [handle, m] : modules_)
      if (m->path == path) return m.get();
    return nullptr;
  }

  Module* ByName(const std::string& upper) {
    for (auto& [handle, m] : modules_)
      if (m->name == upper) return m.get();
    return nullptr;
  }

  // Takes the lowest free handle above the program's, so the first module gets 33 and a removed
  // module's number is soon used again. The new entry already counts one user, so LoadLibrary does
  // not add another for the first load.
  Module* Add(ModuleKind kind, const std::string& path) {
    WORD handle = kFirstModule + 1;
    while (modules_.count(handle)) {
      // Tested before the increment, which would otherwise wrap a WORD to 0 and go on searching
      // among the reserved values.
      if (handle == 0xFFFF) return nullptr;
      ++handle;
    }
    auto m = std::make_unique<Module>();
    m->handle = handle;
    m->kind = kind;
    m->path = path;
    m->name = UpperName(path);
    m->users = 1;
    m->serial = ++serials_;
    Module* raw = m.get();
    modules_[handle] = std::move(m);
    return raw;
  }

  void Remove(WORD handle) {
    // The found records go first because they point into the blocks that erasing the module
    // destroys. Their HRSRC numbers are kept for reuse.
    for (auto it = found_.begin(); it != found_.end();) {
      if (it->second.module == handle) {
        freeHandles_.push_back(it->first);
        it = found_.erase(it);
      } else {
        ++it;
      }
    }
    modules_.erase(handle);
  }

  // One HRSRC per (module, entry), so repeated FindResource calls use no new handles.
  WORD Found(const Module& m, const Block* block, int index) {
    for (auto& [h, f] : found_)
      if (f.module == m.handle && f.block == block && f.index == index) return h;
    // Recycled numbers are used up before new ones. Counting increments first, so the first handle
    // is 1 and 0 remains free to mean "not found"; once 0xFFFF has been given out and nothing is
    // recycled, the answer is 0.
    WORD h = 0;
    if (!freeHandles_.empty()) {
      h = freeHandles_.back();
      freeHandles_.pop_back();
    } else if (nextFound_ < 0xFFFF) {
      h = ++nextFound_;
    } else {
      return 0;
    }
    found_[h] = FoundResource{m.handle, m.serial, block, index};
    return h;
  }

  const FoundResource* Lookup(HRSRC h, HINSTANCE module) {
    auto it = found_.find(WORD(h));
    if (it == found_.end()) return nullptr;
    Module* m = Get(module);
    // The handle must belong to the module it is used with, and that module must still be
    // the one that found it (handles are reused after FreeLibrary).
    if (!m || m->handle != it->second.module || m->serial != it->second.serial) return nullptr;
    return &it->second;
  }

  WORD systemModule = 0;

 private:
  std::map<WORD, std::unique_ptr<Module>> modules_;
  std::map<WORD, FoundResource> found_;
  std::vector<WORD> freeHandles_;
  WORD nextFound_ = 0;
  uint32_t serials_ = 0;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

// Accepts a number carried in the pointer or a decimal string: "#14" gives 14. Zero, "#" alone,
// other characters and values above 65535 are refused. The limit is tested after each digit, so v
// is at most 65535 before it is multiplied and cannot overflow 32 bits.
bool TypeNumber(LPCSTR type, WORD& out) {
  if (type == nullptr) return false;
  if (IS_INTRESOURCE(type)) {
    out = static_cast<WORD>(reinterpret_cast<uintptr_t>(type));
    return out != 0;
  }
  if (type[0] != '#') return false;  // named types are not used
  uint32_t v = 0;
  for (const char* p = type + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || (v = v * 10 + static_cast<uint32_t>(*p - '0')) > 0xFFFF) return false;
  }
  out = static_cast<WORD>(v);
  return v != 0 && type[1] != 0;
}

// Finds an entry in the module's blocks; the caller holds the registry lock.
bool FindEntry(const Module& m, LPCSTR name, WORD type, const Block*& block, int& index) {
  // A null name would also pass IS_INTRESOURCE and be looked up as number 0.
  if (name == nullptr) return false;
  for (const auto& b : m.blocks) {
    index = IS_INTRESOURCE(name)
                ? b->container.Find(type, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name)))
                : b->container.Find(type, std::string_view(name));
    if (index >= 0) {
      block = b.get();
      return true;
    }
  }
  return false;
}

// Truncates to fit and always terminates when there is room for a byte: with size 5, four
// characters and the NUL are written and `copied` is 4.
void CopyOut(const std::string& text, LPSTR buffer, int size, int& copied) {
  copied = 0;
  if (buffer == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  copied = static_cast<int>(n);
}

}  // namespace

// Adds one block to the program or, for a library, to the module of the image that contains
// `anchor`; several calls from one library collect in one module. The data is not copied, so it
// must outlive the module. A block that fails its check is reported and dropped.
void RegisterEmbeddedResources(const unsigned char* data, std::size_t size, const void* anchor,
                               bool library) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  Module* m = nullptr;
  if (!library) {
    m = reg.Get(HINSTANCE(kProgramModule));
  } else {
    Dl_info info{};
    if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) {
      std::fprintf(stderr, "resources: cannot tell which library embeds them\n");
      return;
    }
    const std::string path = ResolvedPath(info.dli_fname);
    m = reg.ByPath(path);
    if (!m) m = reg.Add(ModuleKind::Library, path);
    if (!m) return;
    // An equal load base means the resources sit in the same image as this function. That module
    // becomes the system module, the one LoadIcon uses for module 0.
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void*>(&RegisterEmbeddedResources), &self) &&
        self.dli_fbase == info.dli_fbase)
      reg.systemModule = m->handle;
  }
  auto block = std::make_unique<Block>();
  std::string error;
  if (!block->container.Open(data, size, &error)) {
    std::fprintf(stderr, "resources of %s: %s\n", m->path.c_str(), error.c_str());
    return;
  }
  m->blocks.push_back(std::move(block));
}

namespace kernel {

// Copies the bytes while the lock is held, so the result stays valid even if the module is freed
// afterwards.
bool ReadResource(HINSTANCE module, LPCSTR name, WORD type, std::vector<uint8_t>& out) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  Module* m = reg.Get(module);
  const Block* block = nullptr;
  int index = -1;
  if (!m || !FindEntry(*m, name, type, block, index)) return false;
  const uint8_t* data = block->container.Data(index);
  out.assign(data, data + block->container.At(index).size);
  return true;
}

HINSTANCE SystemModule() {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  return HINSTANCE(reg.systemModule);
}

}  // namespace kernel
}  // namespace platform


int GetModuleFileName(HINSTANCE module, LPSTR fileName, int size) {
  auto& reg = platform::Reg();
  std::lock_guard lock(reg.mutex);
  platform::Module* m = reg.Get(module);
  int copied = 0;
  if (!m || m->path.empty()) {
    if (fileName && size > 0) fileName[0] = 0;
    return 0;
  }
  platform::CopyOut(m->path, fileName, size, copied);
  return copied;
}

// Does not change the user count, so the handle needs no matching FreeLibrary.
HINSTANCE GetModuleHandle(LPCSTR moduleName) {
  auto& reg = platform::Reg();
  std::lock_guard lock(reg.mutex);
  if (moduleName == nullptr) return HINSTANCE(platform::kProgramModule);
  const std::string upper = platform::UpperName(moduleName);
  if (platform::Module* m = reg.ByName(upper)) return HINSTANCE(m->handle);
  // A shared library of the process that has no resources of its own (the bar libraries
  // ask for their instance by name) gets its module handle on first request.
  struct Search {
    const std::string* upper;
    std::string path;
  } search{&upper, {}};
  // The callback has to be a plain function pointer, so its state travels through `data`.
  // Returning 1 ends the walk at the first match; entries with an empty name, such as the main
  // program, are passed over.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == 0) return 0;
        if (platform::UpperName(info->dlpi_name) != *s->upper) return 0;
        s->path = info->dlpi_name;
        return 1;
      },
      &search);
  if (search.path.empty()) return HINSTANCE();
  // The name search above can miss a library registered under its resolved file name, when the
  // loader knows it by a link with another name. Looking it up by path avoids a second module for
  // the same file.
  const std::string path = platform::ResolvedPath(search.path.c_str());
  platform::Module* m = reg.ByPath(path);
  if (!m) m = reg.Add(platform::ModuleKind::Library, path);
  return m ? HINSTANCE(m->handle) : HINSTANCE();
}

// Answers a module handle, or a failure value below 32. A file already registered is not read
// again. Reading and checking happen without the lock, so other threads can go on using resources
// meanwhile.
HINSTANCE LoadLibrary(LPCSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) return HINSTANCE(LOADLIBRARY_FILE_NOT_FOUND);
  // Not blocking: a FIFO named there is refused below instead of waited on.
  const int fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return HINSTANCE(LOADLIBRARY_ACCESS_DENIED);
    if (errno == ENOENT || errno == ENOTDIR) return HINSTANCE(LOADLIBRARY_FILE_NOT_FOUND);
    return HINSTANCE(LOADLIBRARY_NOT_A_MODULE);
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > static_cast<off_t>(platform::container::kMaxFileSize)) {
    close(fd);
    return HINSTANCE(LOADLIBRARY_NOT_A_MODULE);
  }
  const std::string path = platform::ResolvedPath(fileName);
  auto& reg = platform::Reg();
  {
    std::lock_guard lock(reg.mutex);
    if (platform::Module* m = reg.ByPath(path)) {
      close(fd);
      // Only containers are counted, matching FreeLibrary, which ignores the other kinds.
      if (m->kind == platform::ModuleKind::Container) ++m->users;
      return HINSTANCE(m->handle);
    }
  }
  auto block = std::make_unique<platform::Block>();
  block->owned.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < block->owned.size()) {
    const ssize_t n = read(fd, block->owned.data() + got, block->owned.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // The file may have changed size since fstat: whatever was read is what is checked.
  char extra;
  // One more byte is asked for to notice a file that grew. A file that shrank ends the loop early
  // and is cut to what was read, before Open takes its pointer.
  const bool longer = got == block->owned.size() && read(fd, &extra, 1) > 0;
  close(fd);
  if (longer) return HINSTANCE(LOADLIBRARY_NOT_A_MODULE);
  block->owned.resize(got);
  if (!block->container.Open(block->owned.data(), block->owned.size()))
    return HINSTANCE(LOADLIBRARY_NOT_A_MODULE);
  std::lock_guard lock(reg.mutex);
  // The lock was released during the read, so the path is looked up again; on a match the copy
  // just read is discarded with `block`.
  if (platform::Module* m = reg.ByPath(path)) {  // loaded meanwhile by another thread
    ++m->users;
    return HINSTANCE(m->handle);
  }
  platform::Module* m = reg.Add(platform::ModuleKind::Container, path);
  if (!m) return HINSTANCE(LOADLIBRARY_OUT_OF_HANDLES);
  m->blocks.push_back(std::move(block));
  return HINSTANCE(m->handle);
}

void FreeLibrary(HINSTANCE module) {
  auto& reg = platform::Reg();
  std::lock_guard lock(reg.mutex);
  platform::Module* m = reg.Get(module);
  if (!m || module == 0 || m->kind != platform::ModuleKind::Container) return;
  if (--m->users <= 0) {
    reg.Remove(m->handle);
    // Shared icons are kept under the module's handle number. Left in place, they would be handed
    // out for the next module that receives this number.
    platform::kernel::ForgetModuleIcons(module);
  }
}

FARPROC GetProcAddress(HINSTANCE module, LPCSTR procName) {
  if (procName == nullptr || IS_INTRESOURCE(procName)) return nullptr;
  std::string path;
  bool program = false;
  {
    auto& reg = platform::Reg();
    std::lock_guard lock(reg.mutex);
    platform::Module* m = reg.Get(module);
    if (!m || m->kind == platform::ModuleKind::Container) return nullptr;
    program = m->kind == platform::ModuleKind::Program;
    path = m->path;
  }
  // RTLD_NOLOAD finds the library only if it is already in the process and does not load it.
  // dlopen(nullptr) searches the program and its global symbols.
  void* handle = program ? dlopen(nullptr, RTLD_LAZY) : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void* symbol = dlsym(handle, procName);
  // Gives back just the reference taken above; the image stays mapped through the references that
  // had it loaded before.
  dlclose(handle);
  return reinterpret_cast<FARPROC>(symbol);
}

HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type) {
  WORD typeNumber = 0;
  if (!platform::TypeNumber(type, typeNumber)) return HRSRC();
  auto& reg = platform::Reg();
  std::lock_guard lock(reg.mutex);
  platform::Module* m = reg.Get(module);
  const platform::Block* block = nullptr;
  int index = -1;
  if (!m || !platform::FindEntry(*m, name, typeNumber, block, index)) return HRSRC();
  return HRSRC(reg.Found(*m, block, index));
}

DWORD SizeofResource(HINSTANCE module, HRSRC resource) {
  auto& reg = platform::Reg();
  std::lock_guard lock(reg.mutex);
  const platform::FoundResource* f = reg.Lookup(resource, module);
  return f ? f->block->container.At(f->index).size : 0;
}

// Every call makes a fresh movable copy, which the caller releases with FreeResource. The copy
// does not depend on the module staying loaded.
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource) {
  auto& reg = platform::Reg();
  std::lock_guard lock(reg.mutex);
  const platform::FoundResource* f = reg.Lookup(resource, module);
  if (!f) return HGLOBAL();
  const auto& entry = f->block->container.At(f->index);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, entry.size);
  if (mem == 0) return HGLOBAL();
  void* p = GlobalLock(mem);
  if (p && entry.size) std::memcpy(p, f->block->container.Data(f->index), entry.size);
  GlobalUnlock(mem);
  return mem;
}

void* LockResource(HGLOBAL resource) { return GlobalLock(resource); }

BOOL FreeResource(HGLOBAL resource) {
  // FALSE when freed, as the platform answers.
  return GlobalFree(resource) == 0 ? FALSE : TRUE;
}

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cleared first, so an unknown module or id leaves an empty string rather than old contents.
  buffer[0] = 0;
  auto& reg = platform::Reg();
  std::lock_guard lock(reg.mutex);
  platform::Module* m = reg.Get(module);
  if (!m) return 0;
  constexpr uint16_t kString = 6;
  for (const auto& b : m->blocks) {
    const int index = b->container.Find(kString, static_cast<uint16_t>(id));
    if (index < 0) continue;
    const size_t length = b->container.At(index).size;
    // Leaves room for the NUL, which the stored string lacks: a 20-byte string in a buffer of 10
    // yields 9 bytes and the answer 9. An empty string answers 0, just like a missing one.
    const size_t n = std::min(length, static_cast<size_t>(size - 1));
    if (n) std::memcpy(buffer, b->container.Data(index), n);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  return 0;
}
