// Fuzz target: the byte text reader ("decodebytes") on arbitrary text, and
// the writer on what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "builtins/builtins.h"
#include "fuzzhost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzzhost::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    morv::fuzzhost::run([&] {
        morv::variable bytes = morv::fuzzhost::callbuiltin(morv::tdecodebytes, morv::mkstring(text));
        morv::variable written = morv::fuzzhost::callbuiltin(morv::tencodebytes, bytes);
        // Three digits per byte, and reading them back gives the same bytes.
        if (written.stringvalue.size() != 3 * bytes.bytesvalue.size()) __builtin_trap();
        if (morv::fuzzhost::callbuiltin(morv::tdecodebytes, written).bytesvalue != bytes.bytesvalue) __builtin_trap();
    });
    return 0;
}
