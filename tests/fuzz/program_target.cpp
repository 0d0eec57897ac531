// Fuzz target: arbitrary text run as a script, with the host's stand-ins and
// budgets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzhost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzzhost::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    morv::fuzzhost::runscript(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
