#include "fuzzhost.h"

#include <pthread.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/initmorv.h"
#include "builtins/builtins.h"
#include "interp/interp.h"
#include "parser/parser.h"
#include "values/cycles.h"
#include "values/sym.h"

namespace morv::fuzzhost {

namespace {

// Statements a run may start: enough for loops of some length, few enough
// that a loop without end costs a fraction of a second.
constexpr int64_t kStatements = 3000;
// The longest text a run may make: long enough for every kind of text, short
// enough that a text doubled in a loop, or a long text parsed on every pass
// of a loop, stays cheap.
constexpr size_t kMaxText = size_t(64) << 10;
// Nesting a run may reach, and the stack it runs on (far more than that
// nesting needs, even in a sanitizer build).
constexpr int kDepth = 8000;
constexpr size_t kStackBytes = size_t(512) << 20;

// The stand-in file system: the files written during the current run.
std::map<std::string, std::string> g_files;

std::string patharg(const NameTable& vars) { return get_string(arg0(vars)); }

variable noinput(NameTable) { return mkstring(""); }
variable nochar(NameTable) { return mkstring(std::string(1, char(EOF))); }
variable nobeep(NameTable) { return variable(); }

variable readfile(NameTable vars) {
    auto it = g_files.find(patharg(vars));
    return mkstring(it == g_files.end() ? std::string() : it->second);
}
variable writefile(NameTable vars) {
    std::string path = patharg(vars);
    g_files[path] = get_string(arg1(vars));
    return variable();
}
variable readbinfile(NameTable vars) {
    const std::string path = patharg(vars);
    auto it = g_files.find(path);
    if (it == g_files.end())
        throw std::filesystem::filesystem_error("file_size", path, std::make_error_code(std::errc::no_such_file_or_directory));
    variable result;
    result.type = Tag::bytes;
    result.bytesvalue.assign(it->second.begin(), it->second.end());
    return result;
}
variable writebinfile(NameTable vars) {
    std::string path = patharg(vars);
    const std::vector<int8_t> bytes = get_bytes(arg1(vars));
    g_files[path].assign(bytes.begin(), bytes.end());
    return variable();
}
variable mkdir(NameTable vars) {
    patharg(vars);
    return variable();
}
variable rm(NameTable vars) {
    g_files.erase(patharg(vars));
    return variable();
}
variable listdir(NameTable vars) {
    patharg(vars);
    variable result;
    result.type = Tag::list;
    for (const auto& entry : g_files) result.listvalue.push_back(newvar(mkstring(entry.first)));
    result.recheck();
    return result;
}
variable exists(NameTable vars) { return mkint(g_files.count(patharg(vars)) ? 1 : 0); }
variable isdir(NameTable vars) {
    patharg(vars);
    return mkint(0);
}
variable cd(NameTable vars) {
    patharg(vars);
    return variable();
}
variable whereami(NameTable) { return mkstring("/fuzz"); }

void replace(const char* name, exfunc fn) {
    variable* v = intern(name)->builtin;
    if (!v) throw std::logic_error(std::string("no built-in named ") + name);
    v->cfunc = fn;
}

// The runs need a large stack. Where the process's own stack may grow that
// far (tests/fuzz/run raises the limit), they run on it; otherwise they take
// turns on one worker thread with such a stack, made once. (A thread made
// for every run would cost far more than most runs; handing each run to the
// worker still costs about as much as a short run.)
struct Worker {
    std::mutex lock;
    std::condition_variable wake, done;
    const std::function<void()>* body = nullptr;  // the run waiting or running; null when idle
};

void runbody(const std::function<void()>& body) {
    StepBudget::left = kStatements;
    try {
        body();
    } catch (const ParseError&) {
    } catch (const std::exception&) {
    }
    // Every nesting level taken was given back, however the run ended.
    if (DepthGuard::depth != 0 || TextDepth::depth != 0) __builtin_trap();
}

void* workerloop(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;) {
        w.wake.wait(hold, [&] { return w.body != nullptr; });
        runbody(*w.body);
        w.body = nullptr;
        w.done.notify_one();
    }
}

Worker& worker() {
    static Worker* w = [] {
        auto* made = new Worker;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_t thread;
        if (pthread_attr_setstacksize(&attr, kStackBytes) != 0 ||
            pthread_create(&thread, &attr, workerloop, made) != 0)
            throw std::runtime_error("cannot start the worker thread");
        pthread_attr_destroy(&attr);
        pthread_detach(thread);
        return made;
    }();
    return *w;
}

}  // namespace

void init() {
    static bool done = false;
    if (done) return;
    done = true;
    // Standard output goes nowhere: the runs still write it in full.
    if (!std::freopen("/dev/null", "w", stdout)) throw std::runtime_error("cannot open /dev/null");
    initMORV();
    replace("input", noinput);
    replace("getchar", nochar);
    replace("_beep", nobeep);
    replace("_readfile", readfile);
    replace("_writefile", writefile);
    replace("_readbinfile", readbinfile);
    replace("_writebinfile", writebinfile);
    replace("_mkdir", mkdir);
    replace("_rm", rm);
    replace("_listdir", listdir);
    replace("_exists", exists);
    replace("_isdir", isdir);
    replace("_cd", cd);
    replace("_whereami", whereami);
    DepthGuard::limit = kDepth;
    g_maxtext = kMaxText;
}

static bool ownstackislarge() {
    rlimit limit{};
    return getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= kStackBytes;
}

void run(const std::function<void()>& body) {
    static const bool direct = ownstackislarge();
    g_files.clear();
    if (direct) {
        runbody(body);
    } else {
        Worker& w = worker();
        std::unique_lock<std::mutex> hold(w.lock);
        w.body = &body;
        w.wake.notify_one();
        w.done.wait(hold, [&] { return w.body == nullptr; });
    }
    gc::collect();
    g_files.clear();
}

variable callbuiltin(exfunc fn, const variable& arg) {
    NameTable vars;
    vars.set(intern("arg0"), newvar(arg));
    return fn(std::move(vars));
}

void runscript(const std::string& text) {
    run([&] {
        parsed lines = parse(text, 0);
        NameTable vars;
        execute(lines, &vars, nullptr);
    });
}

}  // namespace morv::fuzzhost
