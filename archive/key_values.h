// The fixed values of the archive key: the fill byte used when no key string
// is given, the byte operation of each of the 12 key positions, and the byte
// of the fallback key. The reader (archive/key.cpp) and the test-side archive
// writer both take them from here; an archive scrambled with other values
// does not open.
//
// Every operation is invertible and works on its byte alone, so two key
// strings that agree in their first 12 bytes (after repetition) give the same
// key. Pure data and constexpr functions: no state, no failure.
#pragma once

#include <array>
#include <cstdint>

namespace arc::key_values {

enum class KeyOp : std::uint8_t {
    none,         // the position has a single operation
    invert,       // all eight bits flipped
    swap_halves,  // the two 4-bit halves exchanged
    rotate_left,  // the eight bits rotated left by `operand`
    xor_byte,     // XOR with `operand`
};

struct KeyStep {
    KeyOp op;
    std::uint8_t operand;
};

// Applied first, then second (a none second step leaves the byte).
struct PositionOps {
    KeyStep first;
    KeyStep second;
};

constexpr std::size_t key_size = 12;
constexpr std::uint8_t fill_byte = 0xA7;
constexpr std::uint8_t fallback_byte = 0x5B;

constexpr std::array<PositionOps, key_size> position_ops{{
    {{KeyOp::invert, 0}, {KeyOp::none, 0}},
    {{KeyOp::rotate_left, 3}, {KeyOp::none, 0}},
    {{KeyOp::swap_halves, 0}, {KeyOp::xor_byte, 0x3C}},
    {{KeyOp::xor_byte, 0xB5}, {KeyOp::none, 0}},
    {{KeyOp::rotate_left, 5}, {KeyOp::invert, 0}},
    {{KeyOp::swap_halves, 0}, {KeyOp::none, 0}},
    {{KeyOp::rotate_left, 1}, {KeyOp::xor_byte, 0x96}},
    {{KeyOp::xor_byte, 0x21}, {KeyOp::none, 0}},
    {{KeyOp::swap_halves, 0}, {KeyOp::invert, 0}},
    {{KeyOp::rotate_left, 6}, {KeyOp::none, 0}},
    {{KeyOp::invert, 0}, {KeyOp::none, 0}},
    {{KeyOp::rotate_left, 2}, {KeyOp::xor_byte, 0xD8}},
}};

constexpr std::uint8_t apply_step(std::uint8_t byte, KeyStep step) {
    switch (step.op) {
        case KeyOp::none:
            return byte;
        case KeyOp::invert:
            return static_cast<std::uint8_t>(~byte);
        case KeyOp::swap_halves:
            return static_cast<std::uint8_t>((byte << 4) | (byte >> 4));
        case KeyOp::rotate_left: {
            const unsigned count = step.operand & 7u;
            return static_cast<std::uint8_t>((byte << count) | (byte >> ((8u - count) & 7u)));
        }
        case KeyOp::xor_byte:
            return static_cast<std::uint8_t>(byte ^ step.operand);
    }
    return byte;
}

// The transform of one key byte at `position` (0 to 11).
constexpr std::uint8_t transform(std::uint8_t byte, std::size_t position) {
    const PositionOps& ops = position_ops[position];
    return apply_step(apply_step(byte, ops.first), ops.second);
}

// The key when no key string is given: the fill byte through the transform.
constexpr std::array<std::uint8_t, key_size> default_key() {
    std::array<std::uint8_t, key_size> key{};
    for (std::size_t i = 0; i < key_size; ++i) key[i] = transform(fill_byte, i);
    return key;
}

// The key tried second: the fallback byte twelve times, not transformed.
constexpr std::array<std::uint8_t, key_size> fallback_key() {
    std::array<std::uint8_t, key_size> key{};
    for (auto& byte : key) byte = fallback_byte;
    return key;
}

static_assert(default_key() != fallback_key(), "the fallback key must differ from the default key");

}  // namespace arc::key_values
