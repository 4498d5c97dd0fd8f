/*
 * Turns a sound file into interleaved float samples and converts such samples to another format.
 * One stdio stream serves the whole decode: its first bytes choose between the MP4 decoder and
 * libsndfile, which pulls bytes back through the reader callbacks. Those callbacks and the decode
 * function share the reader's saved errno, so a failing disk is reported as an open error and not
 * as bad contents. Conversion runs the samples through the same adapters that the mixer uses.
 */
#include "audioout/decode.hpp"

#include "audioout/adapters.hpp"

#include "mp4_audio.hpp"

#include "basis/saturate.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace audioout {

namespace {

constexpr std::size_t reader_buffer_bytes = 8'192;
constexpr sf_count_t chunk_samples = 8'192;

// libsndfile reads through these callbacks from a stdio stream with our buffer, so the file is
// opened (and its open error reported) by us, and the decoder only sees bytes.
struct FileReader {
  std::FILE* file = nullptr;
  char buffer[reader_buffer_bytes];
  // A callback can hand libsndfile only a short count, so the cause is kept here for the caller; 0
  // means no read has failed.
  int read_errno = 0;

  // Closing in the destructor body comes before the members go, as stdio may use the buffer until
  // fclose returns.
  ~FileReader() {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
};

sf_count_t reader_length(void* user) {
  auto* reader = static_cast<FileReader*>(user);
  const long here = std::ftell(reader->file);
  if (here < 0 || std::fseek(reader->file, 0, SEEK_END) != 0) {
    return -1;
  }
  const long end = std::ftell(reader->file);
  // Measuring must not move the decoder's read position, so it is put back.
  std::fseek(reader->file, here, SEEK_SET);
  return end;
}

sf_count_t reader_seek(sf_count_t offset, int whence, void* user) {
  auto* reader = static_cast<FileReader*>(user);
  // Where long has 32 bits, a larger offset would be cut by the cast and land at a wrong position.
  if (offset > std::numeric_limits<long>::max() || offset < std::numeric_limits<long>::min() ||
      std::fseek(reader->file, static_cast<long>(offset), whence) != 0) {
    return -1;
  }
  return std::ftell(reader->file);
}

sf_count_t reader_read(void* destination, sf_count_t count, void* user) {
  auto* reader = static_cast<FileReader*>(user);
  if (count <= 0) {
    return 0;
  }
  const std::size_t got = std::fread(destination, 1, static_cast<std::size_t>(count), reader->file);
  // A short count alone is the normal end of the file; only the stream's error flag makes it a
  // failure.
  if (got < static_cast<std::size_t>(count) && std::ferror(reader->file) != 0) {
    reader->read_errno = errno;
  }
  return static_cast<sf_count_t>(got);
}

sf_count_t reader_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t reader_tell(void* user) { return std::ftell(static_cast<FileReader*>(user)->file); }

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

DecodeError open_error(int error_number) { return DecodeError{DecodeError::Kind::Open, std::strerror(error_number)}; }

}  // namespace

std::expected<DecodedAudio, DecodeError> decode_file(const std::filesystem::path& path) {
  auto reader = std::make_unique<FileReader>();
  // Cleared so that an older errno is not reported; EIO stands in if a call fails without setting
  // one.
  errno = 0;
  reader->file = std::fopen(path.c_str(), "rb");
  if (reader->file == nullptr) {
    return std::unexpected(open_error(errno != 0 ? errno : EIO));
  }
  // Has to precede the first read on the stream.
  std::setvbuf(reader->file, reader->buffer, _IOFBF, reader_buffer_bytes);

  char first_bytes[8];
  const std::size_t got = std::fread(first_bytes, 1, sizeof first_bytes, reader->file);
  if (got < sizeof first_bytes && std::ferror(reader->file) != 0) {
    return std::unexpected(open_error(errno != 0 ? errno : EIO));
  }
  // The decoders start from byte 0; the seek also clears the end-of-file flag that a file under 8
  // bytes has set.
  if (std::fseek(reader->file, 0, SEEK_SET) != 0) {
    return std::unexpected(open_error(errno != 0 ? errno : EIO));
  }
  if (detail::looks_like_mp4(std::string_view(first_bytes, got))) {
    return detail::decode_mp4_aac(reader->file);
  }

  SF_VIRTUAL_IO io{reader_length, reader_seek, reader_read, reader_write, reader_tell};
  SF_INFO info{};
  // Declared after the reader, so it is destroyed first and sf_close can still use the callbacks'
  // data.
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, reader.get()));
  // Tested before the null handle, since a read failure can also make the open fail.
  if (reader->read_errno != 0) {
    return std::unexpected(open_error(reader->read_errno));
  }
  if (file == nullptr) {
    return std::unexpected(DecodeError{DecodeError::Kind::Decode, sf_strerror(nullptr)});
  }
  // Guards the narrowing casts and the division by the channel count below.
  if (info.channels <= 0 || info.channels > std::numeric_limits<std::uint16_t>::max() || info.samplerate <= 0) {
    return std::unexpected(DecodeError{DecodeError::Kind::Decode, "the stream has no channels or no sample rate"});
  }

  DecodedAudio audio;
  audio.channels = static_cast<std::uint16_t>(info.channels);
  audio.sample_rate = static_cast<std::uint32_t>(info.samplerate);
  // The frame count in the header is only a hint (some formats do not know it), so the data is
  // read in chunks until the decoder stops. A chunk holds a fixed number of samples whatever the
  // channel count, so a header claiming a thousand channels does not cost megabytes per file.
  const sf_count_t chunk_frames = std::max<sf_count_t>(chunk_samples / audio.channels, 1);
  // Stereo gives 4,096 frames a chunk; 10,000 channels would give 0, raised to 1 frame of 10,000
  // samples.
  std::vector<float> chunk(static_cast<std::size_t>(chunk_frames) * audio.channels);
  for (;;) {
    const sf_count_t frames = sf_readf_float(file.get(), chunk.data(), chunk_frames);
    if (frames <= 0) {
      break;
    }
    audio.samples.insert(audio.samples.end(), chunk.begin(),
                         chunk.begin() + static_cast<std::ptrdiff_t>(frames * audio.channels));
  }
  // A failure midway discards the samples already decoded.
  if (reader->read_errno != 0) {
    return std::unexpected(open_error(reader->read_errno));
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return std::unexpected(DecodeError{DecodeError::Kind::Decode, sf_strerror(file.get())});
  }
  return audio;
}

std::vector<float> convert_samples(const DecodedAudio& audio, std::uint16_t channels, std::uint32_t sample_rate) {
  if (audio.channels == channels && audio.sample_rate == sample_rate) {
    return audio.samples;
  }
  if (audio.channels == 0 || audio.sample_rate == 0 || channels == 0 || sample_rate == 0) {
    return {};
  }
  auto shared = std::make_shared<const std::vector<float>>(audio.samples);
  auto converted = convert(BufferSource(shared, audio.channels, audio.sample_rate), channels, sample_rate);
  std::vector<float> out;
  const double ratio = static_cast<double>(sample_rate) / static_cast<double>(audio.sample_rate);
  // Doubling the rate of 1,000 frames reserves 2,002, while interpolation yields 1,999; the
  // estimate only saves reallocations.
  const double frames = static_cast<double>(audio.samples.size() / audio.channels) * ratio + 2.0;
  out.reserve(basis::saturating_cast<std::size_t>(frames * static_cast<double>(channels)));
  while (const std::optional<float> sample = converted.next()) {
    out.push_back(*sample);
  }
  return out;
}

}  // namespace audioout
