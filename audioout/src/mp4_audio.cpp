#include "mp4_audio.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Call flow: decode_mp4_aac → open_container (our reader under the MP4 demuxer only; the stream
// parameters come from the container's sample description, no probing decode) → open_decoder (the
// AAC decoder only) → read packets, decode frames, append interleaved floats (the first frame sets
// channels and rate) → drain the decoder at the end.

namespace audioout::detail {

namespace {

constexpr int reader_buffer_bytes = 8'192;

// Only the MP4 demuxer and the AAC decoder ever see the bytes: no other format is probed, no other
// codec opened, and the file is read through our own reader, so no protocol or reference to
// another file is followed.
constexpr const char* container_formats = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* decoders = "aac";

struct Reader {
  std::FILE* file;
  int read_errno = 0;
};

int read_packet(void* user, std::uint8_t* buffer, int size) {
  auto* reader = static_cast<Reader*>(user);
  const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), reader->file);
  if (got == 0) {
    if (std::ferror(reader->file) != 0) {
      reader->read_errno = errno != 0 ? errno : EIO;
      return AVERROR(reader->read_errno);
    }
    return AVERROR_EOF;
  }
  return static_cast<int>(got);
}

std::int64_t seek(void* user, std::int64_t offset, int whence) {
  auto* reader = static_cast<Reader*>(user);
  if (whence == AVSEEK_SIZE) {
    const long here = std::ftell(reader->file);
    if (here < 0 || std::fseek(reader->file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(reader->file);
    std::fseek(reader->file, here, SEEK_SET);
    return end;
  }
  whence &= ~AVSEEK_FORCE;
  if (offset > std::numeric_limits<long>::max() || offset < std::numeric_limits<long>::min() ||
      std::fseek(reader->file, static_cast<long>(offset), whence) != 0) {
    return -1;
  }
  return std::ftell(reader->file);
}

struct IoContextFree {
  void operator()(AVIOContext* io) const {
    // The library may have replaced the buffer it was given; the one it holds now is freed.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::string error_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

DecodeError decode_error(std::string message) { return DecodeError{DecodeError::Kind::Decode, std::move(message)}; }

// The library reports every oddity of a broken file on standard error; here the error comes back
// as a value instead, so its own log stays quiet.
void quiet_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct Container {
  std::unique_ptr<AVIOContext, IoContextFree> io;
  std::unique_ptr<AVFormatContext, FormatClose> format;
};

std::expected<Container, DecodeError> open_container(Reader& reader) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(reader_buffer_bytes));
  if (buffer == nullptr) return std::unexpected(decode_error(error_text(AVERROR(ENOMEM))));
  Container container;
  container.io.reset(avio_alloc_context(buffer, reader_buffer_bytes, 0, &reader, read_packet, nullptr, seek));
  if (!container.io) {
    av_free(buffer);
    return std::unexpected(decode_error(error_text(AVERROR(ENOMEM))));
  }
  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) return std::unexpected(decode_error(error_text(AVERROR(ENOMEM))));
  format->pb = container.io.get();
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", container_formats, 0);
  av_dict_set(&options, "codec_whitelist", decoders, 0);
  // On failure the library frees the context itself.
  const int opened = avformat_open_input(&format, nullptr, av_find_input_format("mp4"), &options);
  av_dict_free(&options);
  if (opened < 0) return std::unexpected(decode_error(error_text(opened)));
  container.format.reset(format);
  return container;
}

std::expected<std::unique_ptr<AVCodecContext, CodecFree>, DecodeError> open_decoder(const AVStream& stream) {
  const AVCodec* aac = avcodec_find_decoder(AV_CODEC_ID_AAC);
  if (aac == nullptr) return std::unexpected(decode_error("this system's decoding library has no AAC decoder"));
  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(aac));
  if (!codec) return std::unexpected(decode_error(error_text(AVERROR(ENOMEM))));
  if (const int copied = avcodec_parameters_to_context(codec.get(), stream.codecpar); copied < 0) {
    return std::unexpected(decode_error(error_text(copied)));
  }
  codec->thread_count = 1;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "codec_whitelist", decoders, 0);
  const int opened = avcodec_open2(codec.get(), aac, &options);
  av_dict_free(&options);
  if (opened < 0) return std::unexpected(decode_error(error_text(opened)));
  return codec;
}

// The stream's channel count and rate, both needed to play it.
std::expected<void, DecodeError> take_shape(int channels, int sample_rate, DecodedAudio& audio) {
  if (channels <= 0 || channels > std::numeric_limits<std::uint16_t>::max() || sample_rate <= 0) {
    return std::unexpected(decode_error("the stream has no channels or no sample rate"));
  }
  audio.channels = static_cast<std::uint16_t>(channels);
  audio.sample_rate = static_cast<std::uint32_t>(sample_rate);
  return {};
}

// Appends one decoded frame as interleaved floats. The first frame sets the channel count and rate:
// the container states those of the core stream, which a stream with spectral band replication
// doubles. A later frame that differs is refused. The AAC decoder gives planar or packed floats.
std::expected<void, DecodeError> append_frame(const AVFrame& frame, DecodedAudio& audio) {
  if (audio.channels == 0) {
    if (auto shaped = take_shape(frame.ch_layout.nb_channels, frame.sample_rate, audio); !shaped) return shaped;
  }
  if (frame.ch_layout.nb_channels != audio.channels || frame.sample_rate != static_cast<int>(audio.sample_rate)) {
    return std::unexpected(decode_error("the channel count or rate changes within the stream"));
  }
  const auto frames = static_cast<std::size_t>(frame.nb_samples);
  const std::size_t channels = audio.channels;
  const std::size_t start = audio.samples.size();
  audio.samples.resize(start + frames * channels);
  float* out = audio.samples.data() + start;
  switch (static_cast<AVSampleFormat>(frame.format)) {
    case AV_SAMPLE_FMT_FLTP:
      for (std::size_t c = 0; c < channels; ++c) {
        const auto* plane = reinterpret_cast<const float*>(frame.extended_data[c]);
        for (std::size_t i = 0; i < frames; ++i) out[i * channels + c] = plane[i];
      }
      return {};
    case AV_SAMPLE_FMT_FLT:
      std::memcpy(out, frame.extended_data[0], frames * channels * sizeof(float));
      return {};
    default:
      audio.samples.resize(start);
      return std::unexpected(decode_error("the decoder gives samples in an unexpected format"));
  }
}

// Takes every frame the decoder has ready.
std::expected<void, DecodeError> receive_frames(AVCodecContext& codec, AVFrame& frame, DecodedAudio& audio) {
  for (;;) {
    const int received = avcodec_receive_frame(&codec, &frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
    if (received < 0) return std::unexpected(decode_error(error_text(received)));
    auto appended = append_frame(frame, audio);
    av_frame_unref(&frame);
    if (!appended) return appended;
  }
}

}  // namespace

bool looks_like_mp4(std::string_view first_bytes) {
  return first_bytes.size() >= 8 && first_bytes.substr(4, 4) == "ftyp";
}

std::expected<DecodedAudio, DecodeError> decode_mp4_aac(std::FILE* file) {
  quiet_library_log();
  Reader reader{file};
  auto container = open_container(reader);
  auto read_failure = [&]() -> std::optional<DecodeError> {
    if (reader.read_errno == 0) return std::nullopt;
    return DecodeError{DecodeError::Kind::Open, std::strerror(reader.read_errno)};
  };
  if (!container) return std::unexpected(read_failure().value_or(container.error()));
  AVFormatContext& format = *container->format;

  const int index = av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return std::unexpected(decode_error("the file holds no audio stream"));
  const AVStream& stream = *format.streams[index];
  if (stream.codecpar->codec_id != AV_CODEC_ID_AAC) {
    return std::unexpected(decode_error("the audio stream is not AAC"));
  }
  auto codec = open_decoder(stream);
  if (!codec) return std::unexpected(codec.error());

  DecodedAudio audio;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!packet || !frame) return std::unexpected(decode_error(error_text(AVERROR(ENOMEM))));

  for (;;) {
    const int read = av_read_frame(&format, packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return std::unexpected(read_failure().value_or(decode_error(error_text(read))));
    if (packet->stream_index == index) {
      const int sent = avcodec_send_packet(codec->get(), packet.get());
      av_packet_unref(packet.get());
      if (sent < 0) return std::unexpected(decode_error(error_text(sent)));
      if (auto received = receive_frames(**codec, *frame, audio); !received) return std::unexpected(received.error());
    } else {
      av_packet_unref(packet.get());
    }
  }
  // Drains what the decoder still holds.
  if (const int sent = avcodec_send_packet(codec->get(), nullptr); sent < 0) {
    return std::unexpected(decode_error(error_text(sent)));
  }
  if (auto received = receive_frames(**codec, *frame, audio); !received) return std::unexpected(received.error());
  if (audio.channels == 0) {
    // No frame at all: the container's word is all there is.
    const AVCodecParameters& stated = *stream.codecpar;
    if (auto shaped = take_shape(stated.ch_layout.nb_channels, stated.sample_rate, audio); !shaped) {
      return std::unexpected(shaped.error());
    }
  }
  return audio;
}

}  // namespace audioout::detail
