// Arithmetic and comparison of values.
#include <limits>
#include <stdexcept>

#include "varsys.h"

namespace morv {

namespace {

// The sum is taken in uint64_t and cast back, so overflow wraps modulo 2^64 instead of being
// signed overflow: INT64_MAX plus 1 gives INT64_MIN. The next two helpers do the same for
// difference and product.
int64_t wrapadd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrapsub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t wrapmul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// One floating operand on either side is enough to move the whole operation to long double.
bool anyfloat(const variable& a, const variable& b) { return a.type == Tag::floating || b.type == Tag::floating; }

}  // namespace

size_t g_maxtext = size_t(1) << 30;

// An empty text or a zero count gives an empty text. The size is compared with g_maxtext / b, so
// the product is never formed when it could pass the bound or overflow: a 3-character text times 4
// reserves 12.
std::string operator*(const std::string& a, uint32_t b) {
    if (b == 0 || a.empty()) return std::string();
    if (a.size() > g_maxtext / b) throw std::length_error("text repetition: result too long");
    std::string out;
    out.reserve(a.size() * b);
    for (uint32_t i = 0; i < b; ++i) out += a;
    return out;
}

// Only two strings join. A string beside a number goes down the numeric path, where get_float or
// get_int reads its text.
variable addvars(const variable& a, const variable& b) {
    if (a.type == Tag::string && b.type == Tag::string) {
        checktext(a.stringvalue.size() + b.stringvalue.size(), "text joining");
        return mkstring(a.stringvalue + b.stringvalue);
    }
    if (anyfloat(a, b)) {
        long double l = get_float(a);
        return mkfloat(l + get_float(b));
    }
    int64_t l = get_int(a);
    return mkint(wrapadd(l, get_int(b)));
}

variable subvars(const variable& a, const variable& b) {
    if (anyfloat(a, b)) {
        long double l = get_float(a);
        return mkfloat(l - get_float(b));
    }
    int64_t l = get_int(a);
    return mkint(wrapsub(l, get_int(b)));
}

// Only string times integer repeats text, and a negative count gives an empty text. Integer times
// string falls through to arithmetic.
variable mulvars(const variable& a, const variable& b) {
    if (a.type == Tag::string && b.type == Tag::integer) {
        if (b.intvalue < 0) return mkstring(std::string());
        return mkstring(a.stringvalue * static_cast<uint32_t>(b.intvalue));
    }
    if (anyfloat(a, b)) {
        long double l = get_float(a);
        return mkfloat(l * get_float(b));
    }
    int64_t l = get_int(a);
    return mkint(wrapmul(l, get_int(b)));
}

// A zero dividend returns before the divisor is read at all. Either operand being zero gives zero
// of the result's kind, never a fault.
variable divvars(const variable& a, const variable& b) {
    if (anyfloat(a, b)) {
        long double l = get_float(a);
        if (l == 0) return mkfloat(0.0L);
        long double r = get_float(b);
        if (r == 0) return mkfloat(0.0L);
        return mkfloat(l / r);
    }
    int64_t l = get_int(a);
    if (l == 0) return mkint(0);
    int64_t r = get_int(b);
    if (r == 0) return mkint(0);
    if (r == -1) return mkint(wrapsub(0, l));  // the minimum divided by -1 stays the minimum
    // Integer division truncates toward zero: 7 / -2 gives -3.
    return mkint(l / r);
}

variable variable::operator+(const variable& lhs) const { return addvars(*this, lhs); }
variable variable::operator-(const variable& lhs) const { return subvars(*this, lhs); }
variable variable::operator*(const variable& lhs) const { return mulvars(*this, lhs); }
variable variable::operator/(const variable& lhs) const { return divvars(*this, lhs); }

// Two scaffolds are equal when they have as many attributes and each name maps to the very same
// record, compared by pointer rather than by value.
bool variable::operator==(const variable& lhs) const {
    if (type == Tag::scaffold && lhs.type == Tag::scaffold) {
        auto a = attributes.entries();
        auto b = lhs.attributes.entries();
        if (a.size() != b.size()) return false;
        for (const auto& e : a)
            if (lhs.attributes.find(e.name) != e.value.get()) return false;
        return true;
    }
    // When either side is a number, both are compared as long double, so a string beside a number
    // is read as a number.
    if (isnum(*this) || isnum(lhs)) {
        long double l = get_float(*this);
        return l == get_float(lhs);
    }
    if (type == Tag::string && lhs.type == Tag::string) return stringvalue == lhs.stringvalue;
    std::string l = get_string(*this);
    return l == get_string(lhs);
}

// Ordering is always numeric: every operand, string included, goes through get_float.
bool variable::operator<(const variable& lhs) const {
    long double l = get_float(*this);
    return l < get_float(lhs);
}
bool variable::operator>(const variable& lhs) const {
    long double l = get_float(*this);
    return l > get_float(lhs);
}
bool variable::operator<=(const variable& lhs) const {
    long double l = get_float(*this);
    return l <= get_float(lhs);
}
bool variable::operator>=(const variable& lhs) const {
    long double l = get_float(*this);
    return l >= get_float(lhs);
}

}  // namespace morv
