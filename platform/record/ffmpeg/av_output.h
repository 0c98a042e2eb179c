// One video stream encoded and muxed by FFmpeg's libraries into a file descriptor: the part
// the MP4 and Matroska recorders share. Reads, writes and seeks go through our own I/O on the
// descriptor, so the file can be one created under a temporary name; a second reader of the
// same descriptor serves a muxer that reads its output back (MP4's index moved to the front).
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::record {

struct AvStreamSetup {
  const char* container;  // a muxer name: "mp4", "matroska"
  const char* encoder;    // an encoder name: "libx264", "ffv1"
  int width;
  int height;
  AVPixelFormat pixelFormat;
  AVRational timeBase;      // of the timestamps given to Send
  AVRational frameRate;     // {0, 1} when the rate is not constant
  AVRational sampleAspect;  // the shape of one pixel
  // Sets the encoder's own options and colour tags; called before the encoder opens.
  void (*configure)(AVCodecContext& encoder);
  const char* muxerFlags;  // "movflags" of the MP4 muxer, or nullptr
};

class AvOutput {
 public:
  // Starts the encoder and writes the file's header to `fd` (not owned; open for reading and
  // writing, at its start); `path` names the file in messages. Throws runtime::OutputFailure.
  AvOutput(int fd, std::string path, const AvStreamSetup& setup);
  ~AvOutput();
  AvOutput(const AvOutput&) = delete;
  AvOutput& operator=(const AvOutput&) = delete;

  // The picture to fill before Send; its buffers are allocated once and made writable again
  // (a copy only if the encoder still holds them).
  AVFrame& Picture();
  // Encodes the picture at `timestamp`, lasting `duration` (both in the setup's time base),
  // and writes what the encoder gives back. Throws runtime::OutputFailure.
  void Send(std::int64_t timestamp, std::int64_t duration);
  // Drains the encoder, writes the index and the end of the file. Throws runtime::OutputFailure.
  void Finish();

  // For pictures coded on other threads, callable on any thread: opens another encoder with the
  // stream's settings and `threads` threads of its own into `context`, which the caller frees
  // (avcodec_free_context); FFmpeg's code of the failure, or 0.
  int OpenEncoder(int threads, AVCodecContext*& context) const;
  const char* EncoderName() const { return setup.encoder; }
  // Writes a packet such an encoder gave, lasting `duration` unless it says, and unreferences
  // it. Throws runtime::OutputFailure.
  void Write(AVPacket& coded, std::int64_t duration);
  // Throws runtime::OutputFailure naming the file and the reason: `what` and FFmpeg's `code`.
  [[noreturn]] void Fail(int code, const char* what);

  // Our I/O on the descriptor, called by libavformat.
  int WriteBytes(const std::uint8_t* bytes, int size);
  std::int64_t Seek(std::int64_t offset, int whence);
  int OpenReader(AVIOContext** reader);

 private:
  void Open();
  AVCodecContext* NewEncoder() const;
  void Release();
  void Drain(std::int64_t duration);

  int fd;
  std::string path;
  AvStreamSetup setup;
  const AVCodec* codec = nullptr;
  int writeError = 0;
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  bool finished = false;
  int quietError = -1;  // /dev/null, for standard error while the encoder works
  int keptError = -1;   // standard error itself, to put back
};

}  // namespace platform::record
