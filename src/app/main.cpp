// The program's entry: registers the built-ins and runs the stored REPL
// script on a thread whose stack is large enough for deep recursion.
#include <malloc.h>
#include <pthread.h>

#include <cxxabi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "app/initmorv.h"
#include "app/snapshot.h"
#include "interp/interp.h"
#include "interp/tokencache.h"

namespace {

using namespace morv;

// The interpreter thread's stack, reserved and committed only as used. Deep
// recursion may take all but a fifth of it; the rest is room for the level
// that finds the stack full to end the program with its report.
constexpr size_t kStackBytes = size_t(5) << 28;  // 1.25 GiB

// Errors that nothing catches end the process with the standard report,
// word for word as the C++ runtime writes it, and the status 134. Everything
// written before them reaches standard output first. The process exits
// instead of aborting: an error in a script is no crash.
[[noreturn]] void flushthenterminate() {
    std::fflush(stdout);
    std::string report;
    if (std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        report = "terminate called after throwing an instance of '";
        report += status == 0 && name ? name : type->name();
        report += "'\n";
        std::free(name);
        try {
            throw;
        } catch (const std::exception& e) {
            report += "  what():  ";
            report += e.what();
            report += '\n';
        } catch (...) {
        }
    } else {
        report = "terminate called without an active exception\n";
    }
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(134);
}

// The stored script's reads of a line ("input" at the prompt and at the
// restore question) end the program at the end of standard input.
void markreads(const parsed& p) {
    for (const Line& line : p) {
        for (const Token& t : line.tokens) {
            if (t.text == "$input") markreplread(t);
            if (t.text.size() >= 2 && (t.text[0] == '{' || t.text[0] == '(')) markreads(innerof(t, "block"));
        }
    }
}

// Runs the stored script on a thread of `*stackbytes` of stack, or, when
// that is null, on the main thread.
void* run(void* stackbytes) {
    if (stackbytes) {
        const size_t bytes = *static_cast<const size_t*>(stackbytes);
        DepthGuard::stackbase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        DepthGuard::stackroom = bytes - bytes / 5;
    }
    try {
        initMORV();
        parsed temp = parse(testcode, 0);
        markreads(temp);
        NameTable tempvars = replnames();
        NewText own;
        execute(temp, &tempvars, nullptr);
    } catch (const ParseError& e) {
        std::string text = parseerrortext(e);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        std::_Exit(51);
    }
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main() {
    // One heap for the whole program: the interpreter runs on its own thread,
    // which would otherwise get a separate heap that grows a page at a time.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 16 << 20);
    std::set_terminate(flushthenterminate);
    // A write past the file-size limit fails with an error the program
    // reports, as a full disk does, instead of ending it by a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    static char outbuf[1 << 16];
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t thread;
    static size_t stackbytes = kStackBytes;
    if (pthread_attr_setstacksize(&attr, stackbytes) != 0 || pthread_create(&thread, &attr, run, &stackbytes) != 0) {
        // Where the system refuses so large a stack, take a smaller one, and
        // failing that the main thread's own, with depth limits to match
        // (a level of nesting takes well under 2 KiB of stack in a release
        // build).
        DepthGuard::limit /= 16;
        stackbytes = kStackBytes / 16;
        if (pthread_attr_setstacksize(&attr, stackbytes) != 0 ||
            pthread_create(&thread, &attr, run, &stackbytes) != 0) {
            DepthGuard::limit = 2000;
            run(nullptr);
        }
    }
    pthread_join(thread, nullptr);
    return 0;
}
