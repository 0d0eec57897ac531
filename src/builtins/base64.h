// Base64 codec: the standard alphabet, "=" padding, no line breaks.
//
// The encoder accepts any byte sequence. The decoder is strict: it rejects
// every text that is not padded base64 in the standard alphabet by throwing
// std::runtime_error. Both are table-driven: one look-up per character, and
// the decoder tests a whole group of four characters with one comparison.
//
// Self-contained: depends only on the standard library.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base64 {

namespace detail {

inline constexpr char alphabet[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entry of every decoding table for a byte that is not an alphabet character
// ("=" included). Any OR with it is above `badgroup`, while the OR of four
// valid entries is at most 0x00FFFFFF.
inline constexpr uint32_t badchar = 0x01FFFFFF;
inline constexpr uint32_t badgroup = 0x01FFFFFE;

constexpr int alphabetvalue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// A byte maps straight to the character of its top six bits.
constexpr std::array<char, 256> makeencode0() {
    std::array<char, 256> t{};
    for (size_t i = 0; i < 256; ++i) t[i] = alphabet[i >> 2];
    return t;
}

// Any index maps to the character of its low six bits.
constexpr std::array<char, 256> makeencode1() {
    std::array<char, 256> t{};
    for (size_t i = 0; i < 256; ++i) t[i] = alphabet[i & 63];
    return t;
}

// Decoding table k serves the (k+1)-th character of a group: its entry holds
// the character's six bits already moved to their place among the group's
// three output bytes (first byte in bits 0-7, second 8-15, third 16-23).
template <int K>
constexpr std::array<uint32_t, 256> makedecode() {
    std::array<uint32_t, 256> t{};
    for (size_t i = 0; i < 256; ++i) {
        const int value = alphabetvalue(static_cast<unsigned char>(i));
        if (value < 0) {
            t[i] = badchar;
            continue;
        }
        const uint32_t v = static_cast<uint32_t>(value);
        if constexpr (K == 0) t[i] = v << 2;
        if constexpr (K == 1) t[i] = (v >> 4) | ((v & 0x0F) << 12);
        if constexpr (K == 2) t[i] = ((v >> 2) << 8) | ((v & 0x03) << 22);
        if constexpr (K == 3) t[i] = v << 16;
    }
    return t;
}

inline constexpr std::array<char, 256> encode_table_0 = makeencode0();
inline constexpr std::array<char, 256> encode_table_1 = makeencode1();
inline constexpr std::array<uint32_t, 256> decode_table_0 = makedecode<0>();
inline constexpr std::array<uint32_t, 256> decode_table_1 = makedecode<1>();
inline constexpr std::array<uint32_t, 256> decode_table_2 = makedecode<2>();
inline constexpr std::array<uint32_t, 256> decode_table_3 = makedecode<3>();

// The word's four bytes as they lie in memory.
inline std::array<char, 4> bit_cast(const uint32_t& src) {
    std::array<char, 4> out;
    std::memcpy(out.data(), &src, sizeof src);
    return out;
}

// The output bytes of a decoded group, lowest byte of the word first.
inline std::array<char, 4> groupbytes(uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return bit_cast(word);
    } else {
        return {static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                static_cast<char>((word >> 16) & 0xFF), 0};
    }
}

inline uint8_t byteat(std::string_view text, size_t i) { return static_cast<uint8_t>(text[i]); }

}  // namespace detail

// Base64 text of the bytes in [begin, end).
template <class OutputBuffer, class InputIterator>
OutputBuffer encode_into(InputIterator begin, InputIterator end) {
    using detail::encode_table_0;
    using detail::encode_table_1;

    const auto distance = std::distance(begin, end);
    const size_t binarytextsize = distance > 0 ? static_cast<size_t>(distance) : 0;
    if (binarytextsize / 3 > (SIZE_MAX / 4) - 1) throw std::length_error("base64: input too long");
    const size_t encodedsize = (binarytextsize / 3 + (binarytextsize % 3 != 0 ? 1 : 0)) * 4;

    // Filled with "=" so that the padding is in place from the start.
    OutputBuffer out(encodedsize, '=');
    size_t o = 0;
    InputIterator it = begin;
    for (size_t g = 0; g < binarytextsize / 3; ++g) {
        const uint8_t t1 = static_cast<uint8_t>(*it++);
        const uint8_t t2 = static_cast<uint8_t>(*it++);
        const uint8_t t3 = static_cast<uint8_t>(*it++);
        out[o++] = encode_table_0[t1];
        out[o++] = encode_table_1[((t1 << 4) & 0x30) | (t2 >> 4)];
        out[o++] = encode_table_1[((t2 << 2) & 0x3C) | (t3 >> 6)];
        out[o++] = encode_table_1[t3];
    }
    switch (binarytextsize % 3) {
        case 1: {
            const uint8_t t1 = static_cast<uint8_t>(*it++);
            out[o++] = encode_table_0[t1];
            out[o++] = encode_table_1[(t1 << 4) & 0x30];
            break;
        }
        case 2: {
            const uint8_t t1 = static_cast<uint8_t>(*it++);
            const uint8_t t2 = static_cast<uint8_t>(*it++);
            out[o++] = encode_table_0[t1];
            out[o++] = encode_table_1[((t1 << 4) & 0x30) | (t2 >> 4)];
            out[o++] = encode_table_1[(t2 << 2) & 0x3C];
            break;
        }
        default:
            break;
    }
    return out;
}

// The bytes that a padded base64 text stands for. Throws std::runtime_error
// for a text whose length is not a multiple of 4, with more than two "="
// at its end, or with any other character outside the alphabet.
template <class OutputBuffer>
OutputBuffer decode_into(std::string_view base64Text) {
    using detail::byteat;
    using detail::decode_table_0;
    using detail::decode_table_1;
    using detail::decode_table_2;
    using detail::decode_table_3;

    if (base64Text.empty()) return OutputBuffer();

    const size_t length = base64Text.size();
    if (length % 4 != 0) throw std::runtime_error("Invalid base64 encoded data - Size not divisible by 4");

    size_t numPadding = 0;
    for (size_t i = length - 4; i < length; ++i)
        if (base64Text[i] == '=') ++numPadding;
    if (numPadding > 2) throw std::runtime_error("Invalid base64 encoded data - Found more than 2 padding signs");

    const size_t decodedsize = length / 4 * 3 - numPadding;
    OutputBuffer out(decodedsize, '.');
    size_t o = 0;

    const auto check = [](uint32_t word) {
        if (word > detail::badgroup) throw std::runtime_error("Invalid base64 encoded data - Invalid character");
    };

    const size_t fullgroups = length / 4 - (numPadding != 0 ? 1 : 0);
    size_t i = 0;
    for (size_t g = 0; g < fullgroups; ++g, i += 4) {
        const uint32_t word = decode_table_0[byteat(base64Text, i)] | decode_table_1[byteat(base64Text, i + 1)] |
                              decode_table_2[byteat(base64Text, i + 2)] | decode_table_3[byteat(base64Text, i + 3)];
        check(word);
        const std::array<char, 4> bytes = detail::groupbytes(word);
        out[o++] = bytes[0];
        out[o++] = bytes[1];
        out[o++] = bytes[2];
    }

    // The last group of a padded text: its "=" are not read, and the bits of
    // its last character that no output byte takes are ignored.
    if (numPadding == 1) {
        const uint32_t word = decode_table_0[byteat(base64Text, i)] | decode_table_1[byteat(base64Text, i + 1)] |
                              decode_table_2[byteat(base64Text, i + 2)];
        check(word);
        const std::array<char, 4> bytes = detail::groupbytes(word);
        out[o++] = bytes[0];
        out[o++] = bytes[1];
    } else if (numPadding == 2) {
        const uint32_t word = decode_table_0[byteat(base64Text, i)] | decode_table_1[byteat(base64Text, i + 1)];
        check(word);
        out[o++] = detail::groupbytes(word)[0];
    }
    return out;
}

inline std::string to_base64(std::string_view data) { return encode_into<std::string>(data.begin(), data.end()); }

inline std::string from_base64(std::string_view data) { return decode_into<std::string>(data); }

}  // namespace base64
