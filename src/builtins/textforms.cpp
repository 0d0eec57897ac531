// The list text form and the byte text form, with their four built-ins
// "encodelist", "decodelist", "encodebytes" and "decodebytes".
//
// A list is written as "(" + its element texts separated by blanks + ")",
// strings in double quotes (unescaped) and nested lists in their own
// parentheses. It is read back by splitting the inner text with the source
// parser and evaluating every element token in an empty name table, so the
// reader accepts exactly what an expression operand can be.
//
// Both list walks keep their own stack instead of recursing, so that a list
// nested however deep never exhausts the C++ stack.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "../interp/interp.h"
#include "../parser/parser.h"
#include "builtins.h"

namespace morv {

std::string encodelist(const List& target) {
    struct Frame {
        const List* elements;
        size_t next;
        const variable* owner;  // the list record whose elements these are; null for `target`
    };

    std::string out = "(";
    std::vector<Frame> stack;
    stack.push_back(Frame{&target, 0, nullptr});
    // The list records being written, from the outermost down: meeting one of
    // them again means the list holds itself and its text has no end.
    std::unordered_set<const variable*> open;

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.elements->size()) {
            if (!frame.elements->empty()) out.pop_back();  // the blank after the last element
            out += ')';
            if (frame.owner) open.erase(frame.owner);
            stack.pop_back();
            if (!stack.empty()) out += ' ';
            continue;
        }
        const variable* element = (*frame.elements)[frame.next++].get();
        if (!element) {
            out += ' ';
            continue;
        }
        switch (element->type) {
            case Tag::list:
                if (!open.insert(element).second) throw std::runtime_error("encodelist: list contains itself");
                if (stack.size() >= kMaxListDepth) listtoodeep("encodelist");
                out += '(';
                stack.push_back(Frame{&element->listvalue, 0, element});  // `frame` is not used after this
                break;
            case Tag::string:
                out += '"';
                out += element->stringvalue;
                out += "\" ";
                break;
            default:
                out += get_string(*element);
                out += ' ';
                break;
        }
        checktext(out.size(), "encodelist");
    }
    return out;
}

std::vector<varptr> decodelist(std::string target) {
    struct Level {
        std::vector<Token> tokens;   // the element tokens of this level
        size_t next = 0;
        std::vector<varptr> result;  // the elements read so far
        variable* owner;             // the nested list record to fill (held by the level
                                     // below); null at the top
    };

    // The outer characters are dropped unseen; a text with nothing between
    // them (or too short to have two) is the empty list. Only the first line
    // of what is left is read. Every level's tokens point into the one text.
    const auto open = [](const Token& text, variable* owner) {
        Level level;
        level.owner = owner;
        if (text.text.size() > 2) level.tokens = std::move(parseinside(text).front().tokens);
        return level;
    };

    const NameTable emptyTable;
    const Env env{&emptyTable};

    std::vector<Level> stack;
    stack.push_back(open(Token(std::move(target)), nullptr));
    for (;;) {
        Level& level = stack.back();
        if (level.next == level.tokens.size()) {
            if (stack.size() == 1) return std::move(level.result);
            Level done = std::move(level);
            stack.pop_back();
            done.owner->listvalue = std::move(done.result);
            done.owner->recheck();
            continue;
        }
        const Token& token = level.tokens[level.next++];
        if (!token.text.empty() && token.text.front() == '(') {
            if (stack.size() >= kMaxListDepth) listtoodeep("decodelist");
            variable nested;
            nested.type = Tag::list;
            varptr element = newvar(std::move(nested));
            level.result.push_back(element);
            Level inner = open(token, element.get());
            stack.push_back(std::move(inner));  // `level` and `token` are not used after this
        } else {
            level.result.push_back(newvar(evalexpr(token, env, true)));
            token.cache.reset();  // read once: what was learnt about it is not needed again
        }
    }
}

std::vector<std::string> spliteach(const std::string& str, int32_t splitLength) {
    if (splitLength <= 0) throw std::invalid_argument("spliteach: piece length must be positive");
    const size_t length = static_cast<size_t>(splitLength);
    std::vector<std::string> pieces;
    pieces.reserve(str.size() / length + 1);
    for (size_t at = 0; at < str.size(); at += length) pieces.push_back(str.substr(at, length));
    return pieces;
}

variable tencodelist(NameTable vars) {
    return mkstring(encodelist(arg0(vars).listvalue));
}

variable tdecodelist(NameTable vars) {
    variable result;
    result.type = Tag::list;
    result.listvalue = decodelist(get_string(arg0(vars)));
    result.recheck();
    return result;
}

// Each byte, taken as unsigned, as exactly three decimal digits.
variable tencodebytes(NameTable vars) {
    const std::vector<int8_t> bytes = get_bytes(arg0(vars));
    checktext(bytes.size() * 3, "encodebytes");
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const int8_t b : bytes) {
        const unsigned value = static_cast<uint8_t>(b);
        text += static_cast<char>('0' + value / 100);
        text += static_cast<char>('0' + value / 10 % 10);
        text += static_cast<char>('0' + value % 10);
    }
    return mkstring(std::move(text));
}

// Reads the text three characters at a time, each piece as a decimal integer
// (leading blanks, a sign and trailing junk allowed) keeping its low 8 bits; a
// piece that does not start with a number ends the run.
variable tdecodebytes(NameTable vars) {
    variable result;
    result.type = Tag::bytes;
    for (const std::string& piece : spliteach(get_string(arg0(vars)), 3)) {
        const int32_t value = readint(piece);
        result.bytesvalue.push_back(static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu)));
    }
    return result;
}

}  // namespace morv
