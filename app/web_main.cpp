// The intro in a web page: the URL's options (as --name=value arguments, from web/page.js),
// then run after run on the page's canvas, each ended with the last picture and "Play again".
#include <string>
#include <vector>

#include "app/options.h"
#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/key_script.h"
#include "platform/web/page_hooks.h"
#include "platform/web/web_console.h"
#include "platform/web/web_display.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error = app::RefusedOnThePage(arguments);
  const auto options = error.empty() ? app::ParseOptions(arguments, error) : std::nullopt;
  if (!options) {
    platform::web::ShowMessage("intro: " + error);
    platform::web::PageHooks hooks;
    hooks.Done(2);
    return 2;
  }
  runtime::Settings settings;
  settings.framesPerSecond = options->framesPerSecond;
  settings.paced = options->paced;
  for (;;) {
    platform::web::PageHooks hooks;
    settings.sinks = {&hooks};
    platform::web::WebConsole console;
    platform::web::WebDisplay display;
    platform::KeyScript keys(display, options->presses);
    platform::ComposedHost host(keys, console);
    const int status = runtime::StartProgram(host, settings, intro::RunIntro);
    display.Flush();
    hooks.Done(status);
    platform::web::WaitForPlayAgain();
  }
}
