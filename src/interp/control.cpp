// The statements that steer execution: end, compare, each, until, exec and
// also.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "frame.h"
#include "textfile.h"

namespace morv {

namespace {

// Writes with fwrite, so bytes after a zero byte are written too; it never flushes, which is why
// also flushes after each stage.
void say(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// An "exec" or "also" text is a text of its own: its groups and blocks count
// from 0 wherever it runs.
void runtext(Frame& f, std::string text) {
    std::shared_ptr<const parsed> p = parseshared(std::move(text));
    NewText own;
    // executein moves this frame's tables into a fresh frame and back after the run, so names the
    // text binds stay bound in f.
    executein(*p, f);
}

// Reads the script line by line, each line ended by a line end, with a
// counter for every line read.
void also(Frame& f, const Stmt& s) {
    // The name gets ".MORV" appended; the file under lib/ is tried first, then the bare name.
    std::string name = get_string(evalexpr(s.need(1, "script name"), f.env(), true)) + ".MORV";
    std::string path = "lib/" + name;
    if (!std::filesystem::exists(std::filesystem::path(path))) path = name;
    say("reading file...\n");
    std::fflush(stdout);
    std::string text = readtextfile(path);
    // A final line end makes a last unterminated line count: "a\nb" counts 2 lines, not 1.
    if (!text.empty() && text.back() != '\n') text += '\n';
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
    // Each carriage return overwrites the previous count, leaving one line that ends at "line
    // N-1".
    for (size_t n = 0; n < lines; ++n) say("line " + std::to_string(n) + "\r");
    say("\n");
    std::fflush(stdout);
    say("OK.\n");
    std::fflush(stdout);
    runtext(f, std::move(text));
}

}  // namespace

void runcontrol(Frame& f, int keyword, const Stmt& s) {
    switch (keyword) {
        case kEnd:
            // With an expression its value becomes the frame's result; without one, an existing
            // result stays and only a missing one becomes 0.
            if (const Token* t = s.at(1)) f.outvar = newvar(evalexpr(*t, f.env(), true));
            else if (!f.outvar) f.outvar = newvar(mkint(0));
            f.ended = true;
            return;
        case kCompare: {
            if (evalcond(s.need(1, "condition"), f.env()) == 0) return;
            const parsed& body = blockof(s, 2);
            NameTable t = f.bodytable();
            BlockResult r = execute(body, &t, nullptr);
            // A block that ran end hands its result to this frame through endwith.
            if (r.flag) f.endwith(r);
            return;
        }
        case kEach: {
            variable subject = evalexpr(s.need(1, "expression"), f.env(), true);
            const Token& block = s.need(2, "block");
            NameTable t = f.bodytable();
            if (subject.type != Tag::string && subject.type != Tag::list) tse(1);
            List items;
            if (subject.type == Tag::string) {
                std::vector<varptr> chars;
                chars.reserve(subject.stringvalue.size());
                // A string is walked byte by byte, each byte as its own one-character string
                // record.
                for (char c : subject.stringvalue) chars.push_back(newvar(mkstring(std::string(1, c))));
                items = std::move(chars);
            } else {
                items = subject.listvalue;
            }
            static const Sym* element = intern("element");
            for (const varptr& item : items) {
                // Every item is bound under "element" in the same table, overwriting the previous
                // item.
                t.set(element, item);
                // innerof caches the parsed block, so it is parsed once for all items.
                BlockResult r = execute(innerof(block, "each"), &t, nullptr);
                if (r.flag) {
                    f.endwith(r);
                    return;
                }
            }
            return;
        }
        case kUntil: {
            const Token& cond = s.need(1, "condition");
            const Token& block = s.need(2, "block");
            NameTable t = f.bodytable();
            while (evalcond(cond, f.env()) != 0) {
                // The block gets t as both its outer and local table, so its bindings carry over
                // to the next round.
                BlockResult r = execute(innerof(block, "until"), &t, &t);
                if (r.flag) {
                    f.endwith(r);
                    return;
                }
            }
            return;
        }
        case kExec:
            runtext(f, get_string(evalexpr(s.need(1, "expression"), f.env(), true)));
            return;
        case kAlso: also(f, s); return;
        // Keywords other than these six are left without effect here.
        default: return;
    }
}

}  // namespace morv
