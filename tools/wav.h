// WAV encoding of the generated sounds: 16-bit signed PCM, mono, in a RIFF
// file of three chunks (RIFF, fmt, data) and nothing else, so the bytes depend
// on the samples and the rate alone.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace resgen {

// The whole file for samples at sample_rate (samples per second).
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, int sample_rate);

}  // namespace resgen
