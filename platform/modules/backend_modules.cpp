// Each module's file, entry point and Debian packages, and the check that a loaded module is
// of this very build. Linked in, the tables are the backends' own.
#include "platform/modules/backend_modules.h"

#include <cstring>

#ifndef INTRO_LINK_MODULES
#include "platform/modules/module_loader.h"
#endif

namespace platform::modules {
namespace {

#ifndef INTRO_LINK_MODULES
struct ModuleFile {
  const char* file;
  const char* entry;
  const char* what;      // for the messages: "the window module"
  const char* packages;  // the Debian packages of the libraries it needs
};

// The module's table, checked to be of this build; null with `reason` otherwise. A table is
// looked up once; the answer, good or bad, holds for the rest of the run.
template <typename Table>
const Table* Load(const ModuleFile& module, std::uint32_t interface, std::string& reason) {
  LoadFailure failure = LoadFailure::kNotFound;
  std::string why;
  void* entry = LoadEntryPoint(ModuleDirectories(INTRO_MODULE_DIR_FROM_BINARY), module.file,
                               module.entry, failure, why);
  if (entry == nullptr) {
    switch (failure) {
      case LoadFailure::kNotFound:
        reason = std::string(module.what) + " is missing (" + why +
                 "); reinstall the package " INTRO_PACKAGE;
        break;
      case LoadFailure::kUnloadable:
        reason = std::string(module.what) + " cannot be loaded (" + why + "); install " +
                 module.packages;
        break;
      case LoadFailure::kNoEntryPoint:
        reason = std::string(module.what) + " cannot be loaded (" + why + ")";
        break;
    }
    return nullptr;
  }
  const auto* table = reinterpret_cast<const Table* (*)()>(entry)();
  if (table == nullptr || table->interface != interface ||
      std::strcmp(table->build, INTRO_VERSION) != 0) {
    reason = std::string(module.what) + " cannot be loaded (" + module.file +
             " is from another build than the program " INTRO_VERSION ")";
    return nullptr;
  }
  return table;
}

template <typename Table>
const Table* LoadOnce(const ModuleFile& module, std::uint32_t interface, std::string& reason) {
  static std::string failure;
  static const Table* const table = Load<Table>(module, interface, failure);
  if (table == nullptr) reason = failure;
  return table;
}
#endif

}  // namespace

const display::WindowModule* WindowModule(std::string& reason) {
#ifdef INTRO_LINK_MODULES
  (void)reason;
  static constexpr display::WindowModule kLinked{display::kWindowModuleInterface, INTRO_VERSION,
                                                 &display::OpenWindow};
  return &kLinked;
#else
  static constexpr ModuleFile kFile{"vgaintro-window.so", "vgaintro_window_module",
                                    "the window module", INTRO_WINDOW_PACKAGES};
  return LoadOnce<display::WindowModule>(kFile, display::kWindowModuleInterface, reason);
#endif
}

const record::VideoModule* VideoModule(std::string& reason) {
#ifdef INTRO_LINK_MODULES
  (void)reason;
  static constexpr record::VideoModule kLinked{record::kVideoModuleInterface, INTRO_VERSION,
                                               &record::OpenVideoRecorder};
  return &kLinked;
#else
  static constexpr ModuleFile kFile{"vgaintro-ffmpeg.so", "vgaintro_video_module",
                                    "the FFmpeg module", INTRO_FFMPEG_PACKAGES};
  return LoadOnce<record::VideoModule>(kFile, record::kVideoModuleInterface, reason);
#endif
}

}  // namespace platform::modules
