// The host the fuzz targets run the interpreter in. Whatever a run does stays
// inside the process and ends: the built-ins that would reach the file
// system, standard input or the bell are replaced by stand-ins, standard
// output goes nowhere, each run has a budget of statements and of nesting,
// and the errors that would end the program are caught as ordinary outcomes.
#pragma once

#include <functional>

#include "values/varsys.h"

namespace morv::fuzzhost {

// Registers the built-ins with their stand-ins, once per process.
void init();

// Runs `body` on a thread with a large stack, under the budgets; an error
// that would end the program ends only the run. Rings of records the run
// left behind are collected afterwards.
void run(const std::function<void()>& body);

// Calls the host function of a built-in with `arg` as its first argument.
variable callbuiltin(exfunc fn, const variable& arg);

// Runs `text` as a script, as the program runs the text of a file.
void runscript(const std::string& text);

}  // namespace morv::fuzzhost
