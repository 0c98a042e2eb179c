// FFmpeg's encoder and muxer over our descriptor I/O. FFmpeg's own log is kept quiet: a failure
// comes back as one line naming the file and the reason.
#include "platform/record/ffmpeg/av_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/quoted_text.h"

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/record/ffmpeg/descriptor_calls.h"
#include "runtime/picture_sink.h"

namespace platform::record {
namespace {

constexpr int kIoBufferBytes = 1 << 16;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using IoBytes = const std::uint8_t*;
#else
using IoBytes = std::uint8_t*;
#endif

int WritePacket(void* opaque, IoBytes bytes, int size) {
  return static_cast<AvOutput*>(opaque)->WriteBytes(bytes, size);
}

std::int64_t SeekOutput(void* opaque, std::int64_t offset, int whence) {
  return static_cast<AvOutput*>(opaque)->Seek(offset, whence);
}

// A reader of the output with its own position, for a muxer that reads back what it wrote.
struct Reader {
  int fd;
  std::int64_t position = 0;
};

int ReadPacket(void* opaque, std::uint8_t* bytes, int size) {
  auto* reader = static_cast<Reader*>(opaque);
  const std::int64_t got =
      ReadAt(reader->fd, bytes, static_cast<std::size_t>(size), reader->position);
  if (got < 0) return AVERROR(errno);
  if (got == 0) return AVERROR_EOF;
  reader->position += got;
  return static_cast<int>(got);
}

std::int64_t SeekReader(void* opaque, std::int64_t offset, int whence) {
  auto* reader = static_cast<Reader*>(opaque);
  struct stat info {};
  if (::fstat(reader->fd, &info) != 0) return AVERROR(errno);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return info.st_size;
    case SEEK_SET:
      reader->position = offset;
      break;
    case SEEK_CUR:
      reader->position += offset;
      break;
    case SEEK_END:
      reader->position = info.st_size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  return reader->position;
}

int OpenStream(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);  // nothing but the one file is written
  return static_cast<AvOutput*>(format->opaque)->OpenReader(pb);
}

int CloseStream(AVFormatContext*, AVIOContext* pb) {
  delete static_cast<Reader*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  return 0;
}

std::string AvReason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Standard error pointed at /dev/null (`quiet`) for as long as the object lives, then at what
// it was (`kept`); nothing is done when either could not be had.
class QuietStandardError {
 public:
  QuietStandardError(int quietDescriptor, int keptDescriptor)
      : quiet(quietDescriptor), kept(keptDescriptor) {
    if (quiet >= 0 && kept >= 0) ::dup2(quiet, 2);
  }
  ~QuietStandardError() {
    if (quiet >= 0 && kept >= 0) ::dup2(kept, 2);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int quiet;
  int kept;
};

}  // namespace

AvOutput::AvOutput(int output, std::string name, const AvStreamSetup& streamSetup)
    : fd(output), path(std::move(name)), setup(streamSetup) {
  try {
    Open();
  } catch (...) {
    Release();
    throw;
  }
}

// An encoder context with the stream's settings, not yet open; nullptr without memory.
AVCodecContext* AvOutput::NewEncoder() const {
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  context->width = setup.width;
  context->height = setup.height;
  context->pix_fmt = setup.pixelFormat;
  context->time_base = setup.timeBase;
  context->framerate = setup.frameRate;
  context->sample_aspect_ratio = setup.sampleAspect;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  setup.configure(*context);
  return context;
}

void AvOutput::Open() {
  av_log_set_level(AV_LOG_QUIET);
  int code = avformat_alloc_output_context2(&format, nullptr, setup.container, nullptr);
  if (code < 0) Fail(code, "no muxer");
  format->opaque = this;
  format->io_open = OpenStream;
  format->io_close2 = CloseStream;
  auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  if (!ioBuffer) Fail(AVERROR(ENOMEM), "");
  format->pb =
      avio_alloc_context(ioBuffer, kIoBufferBytes, 1, this, nullptr, WritePacket, SeekOutput);
  if (!format->pb) {
    av_free(ioBuffer);
    Fail(AVERROR(ENOMEM), "");
  }
  format->flags |= AVFMT_FLAG_CUSTOM_IO;

  codec = avcodec_find_encoder_by_name(setup.encoder);
  if (!codec) Fail(AVERROR_ENCODER_NOT_FOUND, setup.encoder);
  encoder = NewEncoder();
  stream = avformat_new_stream(format, nullptr);
  picture = av_frame_alloc();
  packet = av_packet_alloc();
  if (!encoder || !stream || !picture || !packet) Fail(AVERROR(ENOMEM), "");
  // FFmpeg's log is kept quiet, and the encoders' messages reach it through FFmpeg; but x264
  // reports a failed allocation with its own print to standard error. Its calls (here, and for
  // each picture, on this thread, where nothing else writes there meanwhile) see /dev/null, so
  // the one message is the program's own.
  quietError = OpenNullDevice();
  keptError = DuplicateDescriptor(2);
  {
    const QuietStandardError quiet(quietError, keptError);
    code = avcodec_open2(encoder, codec, nullptr);
  }
  if (code < 0) Fail(code, setup.encoder);
  if ((code = avcodec_parameters_from_context(stream->codecpar, encoder)) < 0) Fail(code, "");
  stream->time_base = setup.timeBase;
  stream->sample_aspect_ratio = setup.sampleAspect;
  if (setup.frameRate.num) stream->avg_frame_rate = stream->r_frame_rate = setup.frameRate;

  picture->format = setup.pixelFormat;
  picture->width = setup.width;
  picture->height = setup.height;
  if ((code = av_frame_get_buffer(picture, 0)) < 0) Fail(code, "");

  AVDictionary* options = nullptr;
  if (setup.muxerFlags) av_dict_set(&options, "movflags", setup.muxerFlags, 0);
  code = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (code < 0) Fail(code, "");
}

AvOutput::~AvOutput() { Release(); }

void AvOutput::Release() {
  for (int* descriptor : {&quietError, &keptError}) {
    if (*descriptor >= 0) ::close(*descriptor);
    *descriptor = -1;
  }
  av_packet_free(&packet);
  av_frame_free(&picture);
  avcodec_free_context(&encoder);
  if (format) {
    if (format->pb) {
      av_freep(&format->pb->buffer);
      avio_context_free(&format->pb);
    }
    avformat_free_context(format);
    format = nullptr;
  }
}

void AvOutput::Fail(int code, const char* what) {
  std::string reason = writeError ? std::strerror(writeError) : AvReason(code);
  if (!writeError && what && *what) reason = std::string(what) + ": " + reason;
  throw runtime::OutputFailure("cannot record " + Quoted(path) + ": " + reason);
}

int AvOutput::WriteBytes(const std::uint8_t* bytes, int size) {
  if (writeError) return AVERROR(writeError);
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(size)) {
    // The count is an int's worth (which Windows' write takes as unsigned).
    const ssize_t written =
        ::write(fd, bytes + done, static_cast<unsigned>(static_cast<std::size_t>(size) - done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      writeError = errno;
      return AVERROR(writeError);
    }
    done += static_cast<std::size_t>(written);
  }
  return size;
}

std::int64_t AvOutput::Seek(std::int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_size : AVERROR(errno);
  }
  const off_t position = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : position;
}

int AvOutput::OpenReader(AVIOContext** reader) {
  auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  auto* cursor = new Reader{fd};
  *reader = ioBuffer ? avio_alloc_context(ioBuffer, kIoBufferBytes, 0, cursor, ReadPacket, nullptr,
                                          SeekReader)
                     : nullptr;
  if (!*reader) {
    av_free(ioBuffer);
    delete cursor;
    return AVERROR(ENOMEM);
  }
  return 0;
}

AVFrame& AvOutput::Picture() {
  if (const int code = av_frame_make_writable(picture); code < 0) Fail(code, "");
  return *picture;
}

void AvOutput::Send(std::int64_t timestamp, std::int64_t duration) {
  picture->pts = timestamp;
  int code = 0;
  {
    const QuietStandardError quiet(quietError, keptError);
    code = avcodec_send_frame(encoder, picture);
  }
  if (code < 0) Fail(code, "encoding");
  Drain(duration);
}

void AvOutput::Drain(std::int64_t duration) {
  for (;;) {
    int code = 0;
    {
      const QuietStandardError quiet(quietError, keptError);
      code = avcodec_receive_packet(encoder, packet);
    }
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
    if (code < 0) Fail(code, "encoding");
    Write(*packet, duration);
  }
}

int AvOutput::OpenEncoder(int threads, AVCodecContext*& context) const {
  context = NewEncoder();
  if (!context) return AVERROR(ENOMEM);
  context->thread_count = threads;
  return avcodec_open2(context, codec, nullptr);
}

void AvOutput::Write(AVPacket& coded, std::int64_t duration) {
  if (coded.duration == 0) coded.duration = duration;
  av_packet_rescale_ts(&coded, encoder->time_base, stream->time_base);
  coded.stream_index = stream->index;
  const int code = av_write_frame(format, &coded);
  av_packet_unref(&coded);
  if (code < 0) Fail(code, "");
}

void AvOutput::Finish() {
  if (finished) return;
  finished = true;
  int code = 0;
  {
    const QuietStandardError quiet(quietError, keptError);
    code = avcodec_send_frame(encoder, nullptr);
  }
  if (code < 0) Fail(code, "encoding");
  Drain(1);
  if ((code = av_write_trailer(format)) < 0) Fail(code, "");
  avio_flush(format->pb);
  if (format->pb->error < 0) Fail(format->pb->error, "");
}

}  // namespace platform::record
