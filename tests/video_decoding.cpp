// giflib's whole-file reader and FFmpeg's demuxer and decoder, as a player would use them.
#include "tests/video_decoding.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tests {

namespace {

IndexedPng ReadIndexedPngFile(std::FILE* file) {
  IndexedPng result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    IndexedPng failed;
    failed.error = "libpng cannot read it";
    return failed;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  if (depth != 8 || type != PNG_COLOR_TYPE_PALETTE) result.error = "not an 8-bit indexed PNG";
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  result.paletteEntries = count;
  for (int i = 0; i < count && i < 256; ++i) {
    result.palette[static_cast<std::size_t>(i) * 3] = colours[i].red;
    result.palette[static_cast<std::size_t>(i) * 3 + 1] = colours[i].green;
    result.palette[static_cast<std::size_t>(i) * 3 + 2] = colours[i].blue;
  }
  result.hasPhys = png_get_pHYs(png, info, &result.physX, &result.physY, &result.physUnit) != 0;
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < height; ++y)
    result.indices.insert(result.indices.end(), rows[y], rows[y] + width);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

}  // namespace

RgbPng ReadRgbPng(const std::string& path) {
  RgbPng png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    png.error = image.message;
    return png;
  }
  if (image.format != PNG_FORMAT_RGB) {
    png_image_free(&image);
    png.error = "not an 8-bit RGB PNG";
    return png;
  }
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) == 0)
    png.error = image.message;
  return png;
}

IndexedPng ReadIndexedPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    IndexedPng missing;
    missing.error = "cannot open " + path;
    return missing;
  }
  IndexedPng result = ReadIndexedPngFile(file);
  std::fclose(file);
  return result;
}

DecodedGif DecodeGif(const std::string& path) {
  DecodedGif result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    result.error = GifErrorString(error);
    return result;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    result.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return result;
  }
  result.width = gif->SWidth;
  result.height = gif->SHeight;
  result.hasGlobalColours = gif->SColorMap != nullptr;
  const auto findLoop = [&](const ExtensionBlock* blocks, int count) {
    for (int i = 0; i < count; ++i) {
      if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
          std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0) {
        result.loops = true;
      }
    }
  };
  findLoop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int n = 0; n < gif->ImageCount; ++n) {
    const SavedImage& image = gif->SavedImages[n];
    findLoop(image.ExtensionBlocks, image.ExtensionBlockCount);
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, n, &control);
    const GifImageDesc& desc = image.ImageDesc;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const std::uint8_t index = image.RasterBits[y * desc.Width + x];
        if (index != control.TransparentColor)
          canvas[(desc.Top + y) * gif->SWidth + desc.Left + x] = index;
      }
    }
    GifPicture picture;
    picture.indices = canvas;
    picture.delay = control.DelayTime;
    picture.left = desc.Left;
    picture.top = desc.Top;
    picture.width = desc.Width;
    picture.height = desc.Height;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    for (int i = 0; colours && i < colours->ColorCount && i < 256; ++i) {
      picture.palette[i * 3 + 0] = colours->Colors[i].Red;
      picture.palette[i * 3 + 1] = colours->Colors[i].Green;
      picture.palette[i * 3 + 2] = colours->Colors[i].Blue;
    }
    result.pictures.push_back(std::move(picture));
  }
  DGifCloseFile(gif, &error);
  return result;
}

namespace {

std::string AvReason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

VideoInfo DecodeVideo(
    const std::string& path,
    const std::function<void(const AVFrame& frame, std::int64_t microseconds)>& onFrame) {
  VideoInfo info;
  AVFormatContext* format = nullptr;
  int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
  if (code < 0) {
    info.error = "open: " + AvReason(code);
    return info;
  }
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const AVCodec* codec = nullptr;
  int index = -1;
  if ((code = avformat_find_stream_info(format, nullptr)) < 0 ||
      (index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)) < 0) {
    info.error = "no video stream";
  } else {
    AVStream* stream = format->streams[index];
    info.container = format->iformat->name;
    info.codec = codec->name;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    info.profile = stream->codecpar->profile;
    info.pixelFormat = static_cast<AVPixelFormat>(stream->codecpar->format);
    info.frameRate = stream->avg_frame_rate;
    info.sampleAspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
    info.colourSpace = stream->codecpar->color_space;
    info.colourRange = stream->codecpar->color_range;
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if ((code = avcodec_open2(decoder, codec, nullptr)) < 0)
      info.error = "decoder: " + AvReason(code);
    const auto receive = [&] {
      while (avcodec_receive_frame(decoder, frame) == 0) {
        ++info.frames;
        const std::int64_t microseconds =
            av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000000});
        onFrame(*frame, microseconds);
        av_frame_unref(frame);
      }
    };
    while (info.error.empty() && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && (code = avcodec_send_packet(decoder, packet)) < 0) {
        info.error = "decode: " + AvReason(code);
      }
      av_packet_unref(packet);
      receive();
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return info;
}

std::vector<std::string> Mp4Boxes(const std::string& path) {
  std::vector<std::string> boxes;
  std::ifstream file(path, std::ios::binary);
  for (;;) {
    unsigned char header[16];
    if (!file.read(reinterpret_cast<char*>(header), 8)) break;
    std::uint64_t size =
        (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    std::uint64_t headerBytes = 8;
    if (size == 1) {
      if (!file.read(reinterpret_cast<char*>(header + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | header[i];
      headerBytes = 16;
    }
    if (size == 0 || size < headerBytes) break;
    file.seekg(static_cast<std::streamoff>(size - headerBytes), std::ios::cur);
  }
  return boxes;
}

void ExpectPlayableMp4(const std::string& path, const VideoInfo& info, int framesPerSecond,
                       int width, int height) {
  EXPECT_EQ(info.codec, "h264");
  EXPECT_EQ(info.profile, FF_PROFILE_H264_HIGH);
  EXPECT_EQ(info.pixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  EXPECT_EQ(info.colourSpace, AVCOL_SPC_BT709);
  EXPECT_EQ(av_cmp_q(info.frameRate, AVRational{framesPerSecond, 1}), 0)
      << info.frameRate.num << "/" << info.frameRate.den;
  const std::vector<std::string> boxes = Mp4Boxes(path);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  EXPECT_TRUE(moov < mdat && mdat != boxes.end()) << "the index comes first, so the file streams";
}

RgbFrame::RgbFrame() = default;

RgbFrame::~RgbFrame() { sws_freeContext(converter); }

const std::uint8_t* RgbFrame::Convert(const AVFrame& frame) {
  converter = sws_getCachedContext(
      converter, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
      frame.height, AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
      nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(converter, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  rgb.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  std::uint8_t* planes[] = {rgb.data()};
  const int strides[] = {frame.width * 3};
  sws_scale(converter, frame.data, frame.linesize, 0, frame.height, planes, strides);
  return rgb.data();
}

}  // namespace tests
