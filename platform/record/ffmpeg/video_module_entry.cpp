// The FFmpeg module's one exported symbol (the module's other symbols stay local): the table
// the program looks up after loading vgaintro-ffmpeg.so.
#include "platform/record/ffmpeg/video_module.h"

extern "C" __attribute__((visibility("default"))) const platform::record::VideoModule*
vgaintro_video_module() {
  static constexpr platform::record::VideoModule kTable{
      platform::record::kVideoModuleInterface, INTRO_VERSION, &platform::record::OpenVideoRecorder};
  return &kTable;
}
