// The base64 codec: standard vectors, every byte value, strict rejection.
#include "builtins/base64.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Base64, Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64::to_base64(plain), encoded) << plain;
        EXPECT_EQ(base64::from_base64(encoded), plain) << encoded;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Every length modulo 3, so each padding form carries high bytes too.
    for (size_t cut = 0; cut < 3; ++cut) {
        const std::string data = all.substr(cut);
        const std::string encoded = base64::to_base64(data);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(base64::from_base64(encoded), data);
    }
    // Single high and zero bytes land on the right characters.
    EXPECT_EQ(base64::to_base64(std::string("\xff\xff\xff", 3)), "////");
    EXPECT_EQ(base64::to_base64(std::string("\0\0\0", 3)), "AAAA");
    EXPECT_EQ(base64::to_base64(std::string("\xfb\xff", 2)), "+/8=");
    EXPECT_EQ(base64::from_base64("AP8A"), std::string("\0\xff\0", 3));
}

TEST(Base64, UnusedTrailingBitsAreIgnored) {
    // "Zh==" and "Zm9=" carry bits beyond the last byte; they read as if zero.
    EXPECT_EQ(base64::from_base64("Zh=="), "f");
    EXPECT_EQ(base64::from_base64("Zm9="), "fo");
}

std::string decodeerror(const std::string& text) {
    try {
        base64::from_base64(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(Base64, RejectsMalformedText) {
    const std::string size = "Invalid base64 encoded data - Size not divisible by 4";
    const std::string padding = "Invalid base64 encoded data - Found more than 2 padding signs";
    const std::string character = "Invalid base64 encoded data - Invalid character";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zg", size},             // padding left off
        {"Zm9v\n", size},         // a line break at the end
        {"Z===", padding},
        {"====", padding},
        {"Zm9vZ===", padding},
        {"Zg==Zg==", character},  // "=" inside an earlier group
        {"Zm 9", character},
        {"Zm9v\nZm9", character},
        {"Zm-_", character},      // URL-safe alphabet
        {"Z=g=", character},      // "=" before a character in the last group
        {"=Zg=", character},
        {"Zm=v", character},
        {std::string("Zm\0v", 4), character},
        {"Zm\xc3\xa9", character},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(decodeerror(text), message) << text;
}

}  // namespace
