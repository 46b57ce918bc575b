// Libraries loaded at run time through the dynamic loader, answered as the Windows loader answers.
#include "platform/module/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// References this copy of the layer holds, so that most handle checks need no walk over the
// loader's list. A handle from another copy (another deliverable) is found by that walk.
std::mutex gMutex;
std::unordered_map<void*, int> gRefs;

void addRef(void* handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  ++gRefs[handle];
}

// True when this copy held a reference and gave one back.
bool dropRef(void* handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gRefs.find(handle);
  if (it == gRefs.end()) return false;
  if (--it->second == 0) gRefs.erase(it);
  return true;
}

bool heldHere(void* handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  return gRefs.count(handle) != 0;
}

std::vector<std::string> loadedObjectNames() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// Whether a handle names a module that is loaded now: a stale or made-up handle must give an error,
// never reach the loader, which would read through it.
bool isLoaded(void* handle) {
  if (!handle) return false;
  if (heldHere(handle)) return true;
  void* program = dlopen(nullptr, RTLD_LAZY);
  bool found = program == handle;
  if (program) dlclose(program);
  for (const std::string& name : found ? std::vector<std::string>() : loadedObjectNames()) {
    void* h = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!h) continue;
    found = h == handle;
    dlclose(h);
    if (found) break;
  }
  return found;
}

bool hasFolder(std::string_view path) {
  return path.find_first_of("\\/") != std::string_view::npos || (path.size() >= 2 && path[1] == ':');
}

fs::path programPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

// A name without a folder is looked for beside the program, then in the system directory; never in
// the current folder, where anyone could leave a library of that name.
fs::path locate(std::string_view path) {
  if (hasFolder(path)) return plat::mapPath(path);
  fs::path beside = programPath().parent_path() / std::string(path);
  struct stat st;
  if (!beside.empty() && ::stat(beside.c_str(), &st) == 0) return beside;
  std::string system;
  win::GetSystemDirectory(&system);
  return plat::mapPath(plat::joinWindowsPath(system, path));
}

// dlopen takes a name without "/" as one to search for along the library path.
std::string loaderPath(const fs::path& p) {
  std::string s = p.string();
  return s.find('/') == std::string::npos ? "./" + s : s;
}

// The Windows form of a host path, also when the root or the module was named through a symbolic
// link.
std::string windowsPathOf(const fs::path& host) {
  fs::path abs = fs::absolute(host).lexically_normal();
  std::string w = plat::toWindowsPath(abs);
  if (w != abs.string()) return w;
  std::error_code ec1, ec2;
  fs::path root = fs::weakly_canonical(plat::rootDir(), ec1);
  fs::path real = fs::weakly_canonical(abs, ec2);
  if (ec1 || ec2) return w;
  fs::path rel = real.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return w;
  return plat::toWindowsPath(plat::rootDir() / rel);
}

struct link_map* linkMapOf(void* handle) {
  struct link_map* map = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

HMODULE toModule(void* handle) { return reinterpret_cast<HMODULE>(handle); }
void* toHandle(HMODULE module) { return reinterpret_cast<void*>(module); }

}  // namespace

namespace win {

HMODULE LoadLibrary(std::string_view path) {
  if (DWORD err = plat::faults::take("LoadLibrary", plat::windowsFileName(path))) {
    SetLastError(err);
    return nullptr;
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  fs::path host = locate(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  dlerror();
  void* handle = dlopen(loaderPath(host).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    std::string_view message = why ? why : "";
    // A library it needs that is missing reads, as on Windows, as a module not found.
    if (message.find("No such file") != std::string_view::npos)
      SetLastError(ERROR_MOD_NOT_FOUND);
    else if (message.find("Permission denied") != std::string_view::npos)
      SetLastError(ERROR_ACCESS_DENIED);
    else
      SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  addRef(handle);
  return toModule(handle);
}

void* GetProcAddress(HMODULE module, const char* name) {
  void* handle = toHandle(module);
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Small values are export numbers on Windows; nothing here is exported by number.
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!isLoaded(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(handle, name);
  // dlsym also searches the libraries the module depends on; Windows answers for the module alone.
  Dl_info info;
  struct link_map* owner = nullptr;
  if (symbol && (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
                 owner != linkMapOf(handle)))
    symbol = nullptr;
  if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
  return symbol;
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = toHandle(module);
  if (!dropRef(handle) && !isLoaded(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (dlclose(handle) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileName(HMODULE module, std::string* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  path->clear();
  void* handle = toHandle(module);
  fs::path host;
  if (handle) {
    if (!isLoaded(handle)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    struct link_map* map = linkMapOf(handle);
    if (!map) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    if (map->l_name && *map->l_name) host = map->l_name;
  }
  if (host.empty()) host = programPath();  // the program's own entry has no name
  if (host.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  *path = windowsPathOf(host);
  return static_cast<DWORD>(path->size());
}

BOOL GetModuleHandleEx(DWORD flags, const void* address, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  void* handle = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info;
    struct link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    handle = (map->l_name && *map->l_name) ? dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD) : dlopen(nullptr, RTLD_LAZY);
  } else if (!address) {
    handle = dlopen(nullptr, RTLD_LAZY);
  } else {
    // Without FROM_ADDRESS the argument names a module that must already be loaded.
    handle = dlopen(loaderPath(locate(static_cast<const char*>(address))).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  }
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)
    dlclose(handle);
  else
    addRef(handle);
  *module = toModule(handle);
  return TRUE;
}

}  // namespace win
