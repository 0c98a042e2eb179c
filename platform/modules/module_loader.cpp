// dlopen and dlsym behind the folders' order; the executable's folder from /proc/self/exe.
#include "platform/modules/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace platform::modules {
namespace {

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string executable(path, static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  return slash == std::string::npos ? std::string() : executable.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::vector<std::string> ModuleDirectories(const std::string& installedFromBinary) {
  if (const char* named = std::getenv("VGAINTRO_MODULE_DIR"); named != nullptr && *named != '\0')
    return {named};
  std::vector<std::string> directories;
  const std::string own = ExecutableDirectory();
  if (!own.empty()) directories.push_back(own);
  if (installedFromBinary.starts_with('/')) {
    directories.push_back(installedFromBinary);
  } else if (!own.empty()) {
    directories.push_back(
        (std::filesystem::path(own) / installedFromBinary).lexically_normal().string());
  }
  return directories;
}

void* LoadEntryPoint(const std::vector<std::string>& directories, const std::string& file,
                     const char* entry, LoadFailure& failure, std::string& reason) {
  for (const std::string& directory : directories) {
    const std::string path = directory + "/" + file;
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      failure = LoadFailure::kUnloadable;
      const char* error = ::dlerror();
      reason = error != nullptr ? error : path + ": cannot be loaded";
      return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(module, entry);
    if (symbol == nullptr) {
      failure = LoadFailure::kNoEntryPoint;
      reason = path + " is not a module of this program (no " + entry + ")";
      return nullptr;
    }
    return symbol;
  }
  failure = LoadFailure::kNotFound;
  reason = "no " + file + " in ";
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (i > 0) reason += i + 1 == directories.size() ? " or " : ", ";
    reason += directories[i];
  }
  if (directories.empty()) reason += "any folder";
  return nullptr;
}

}  // namespace platform::modules
