// Start-up: the registration of the built-ins and the stored REPL script.
#pragma once

namespace morv {

// Fills `cvars` with the 32 built-in functions.
void initMORV();

// The stored REPL script.
extern const char* const testcode;

}  // namespace morv
