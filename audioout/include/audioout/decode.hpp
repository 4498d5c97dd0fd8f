#pragma once

// Decoding of audio files (WAV, FLAC, Ogg Vorbis, Opus, MP3 and what else the main decoding library
// reads, and AAC in MP4) to interleaved 32-bit float samples.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace audioout {

struct DecodeError {
  enum class Kind : std::uint8_t {
    Open = 0,    // the file could not be opened or read; `message` is the system's error text
    Decode = 1,  // the decoder rejected the contents; `message` is the decoder's error text
  };
  Kind kind;
  std::string message;
};

struct DecodedAudio {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::vector<float> samples;  // interleaved
};

// Reads and decodes the whole file through a buffered reader of 8,192 bytes. A stream without
// channels, with more channels than 65,535 or without a sample rate is a decode error.
std::expected<DecodedAudio, DecodeError> decode_file(const std::filesystem::path& path);

// The decoded samples in another channel count and sample rate, by the same conversion the
// mixer applies to its sources.
std::vector<float> convert_samples(const DecodedAudio& audio, std::uint16_t channels, std::uint32_t sample_rate);

}  // namespace audioout
