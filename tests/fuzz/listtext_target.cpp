// Fuzz target: the list text reader ("decodelist") on arbitrary text, and the
// writer on what it read. (Texts are written between quotes as they are, so
// reading back a written text need not give the same list.)
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "builtins/builtins.h"
#include "fuzzhost.h"
#include "parser/parser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzzhost::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    morv::fuzzhost::run([&] {
        std::vector<morv::varptr> list = morv::decodelist(text);
        morv::encodelist(list);
    });
    return 0;
}
