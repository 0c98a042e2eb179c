// The intro in a web page: the URL's options (as --name=value arguments, from web/page.js),
// then run after run on the page's canvas, each ended with the last picture and "Play again";
// with ?study the run is kept and studied under the page's keys and controls, with ?loop it
// plays again from the title card until the page is closed or a key ends it.
#include <array>
#include <string>
#include <vector>

#include "app/options.h"
#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/key_script.h"
#include "platform/study/kept_run.h"
#include "platform/study/pass_loop.h"
#include "platform/study/study_player.h"
#include "platform/web/page_hooks.h"
#include "platform/web/web_console.h"
#include "platform/web/web_display.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error = app::RefusedOnThePage(arguments);
  const auto options = error.empty() ? app::ParseOptions(arguments, error) : std::nullopt;
  if (!options) {
    platform::web::ShowMessage("vgaintro: " + error);
    platform::web::PageHooks hooks;
    hooks.Done(2);
    return 2;
  }
  platform::web::WebLook look;
  look.filter =
      std::array{platform::web::WebLook::Filter::kSharp, platform::web::WebLook::Filter::kNearest,
                 platform::web::WebLook::Filter::kCrt}[static_cast<int>(options->filter)];
  look.controls = {options->brightness, options->contrast, options->saturation};
  runtime::Settings settings;
  settings.framesPerSecond = options->framesPerSecond;
  settings.paced = options->paced;
  // Made once: the page's memory has room for one kept run.
  static platform::study::KeptRun kept(app::kSceneFrames);
  for (;;) {
    platform::web::PageHooks hooks;
    settings.sinks = {&hooks};
    platform::web::WebConsole console;
    platform::web::WebDisplay display(look);
    int status = 0;
    if (options->study) {
      status = platform::study::ComputeRun(kept, settings, options->presses, intro::RunIntro);
      platform::study::StudyPlayer player(
          display, console, kept, {.startFrame = options->startFrame, .loop = options->loop});
      if (status == 0 && !player.Run()) status = 1;
    } else if (options->loop) {
      // The page's hooks take the first pass; the passes after it show the same pictures.
      platform::KeyScript keys(display, options->presses);
      platform::study::PassSettings passes{
          .first = settings, .later = settings, .sceneFrames = app::kSceneFrames};
      passes.later.sinks.clear();
      status = platform::study::PlayPasses(keys, console, passes, intro::RunIntro);
    } else {
      platform::KeyScript keys(display, options->presses);
      platform::ComposedHost host(keys, console);
      status = runtime::StartProgram(host, settings, intro::RunIntro);
    }
    display.Flush();
    hooks.Done(status);
    platform::web::WaitForPlayAgain();
  }
}
