// The page's console: standard output and error, line by line into the browser's console.
#include "platform/web/web_console.h"

#include <cstdio>

namespace platform::web {

void WebConsole::WriteStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void WebConsole::WriteStandardError(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform::web
