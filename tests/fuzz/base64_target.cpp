// Fuzz target: the base64 decoder on arbitrary text (it either rejects the
// text or gives bytes whose encoding is as long and decodes to them again),
// and the encoder on arbitrary bytes (its text always decodes back to them).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "builtins/base64.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string bytes = base64::from_base64(text);
        const std::string again = base64::to_base64(bytes);
        if (again.size() != text.size() || base64::from_base64(again) != bytes) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    const std::string encoded = base64::to_base64(text);
    if (encoded.size() % 4 != 0 || base64::from_base64(encoded) != text) __builtin_trap();
    return 0;
}
