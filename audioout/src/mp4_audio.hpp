#pragma once

// AAC audio in an MP4 container, which the main decoding library does not read.

#include "audioout/decode.hpp"

#include <cstdio>
#include <expected>
#include <string_view>

namespace audioout::detail {

// Whether the first bytes of a file are those of an MP4 (ISO base media) file: its first box,
// at offset 4, is the file type box.
bool looks_like_mp4(std::string_view first_bytes);

// Decodes the first AAC stream of an MP4 file, read from `file` from its start. A file that is not
// such a stream, or that breaks off, is a decode error with the decoder's text; a failed read is
// an open error with the system's text.
std::expected<DecodedAudio, DecodeError> decode_mp4_aac(std::FILE* file);

}  // namespace audioout::detail
