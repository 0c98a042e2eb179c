// Loading a module (a shared object of the program's own, with one C entry point) from the
// folders where the program keeps them: the one place that calls dlopen.
#pragma once

#include <string>
#include <vector>

namespace platform::modules {

// The folders looked in, in order: the one VGAINTRO_MODULE_DIR names, alone, when it is set
// and not empty; otherwise the executable's own folder (a build tree runs as it is), then the
// installed one, `installedFromBinary` relative to the executable's folder (or absolute).
std::vector<std::string> ModuleDirectories(const std::string& installedFromBinary);

// Why a module could not be had.
enum class LoadFailure {
  kNotFound,      // no folder holds the file
  kUnloadable,    // the file is there, but it or a library it needs cannot be loaded
  kNoEntryPoint,  // it loaded, but has no such entry point
};

// Loads `file` from the first of `directories` that holds it and returns its `entry` symbol,
// or null with `failure` and `reason` saying why (reason in one line, without the program's
// name). A module loaded stays loaded until the process ends: what it made may outlive any use.
void* LoadEntryPoint(const std::vector<std::string>& directories, const std::string& file,
                     const char* entry, LoadFailure& failure, std::string& reason);

}  // namespace platform::modules
