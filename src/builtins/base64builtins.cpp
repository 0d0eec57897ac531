// "_base64encode" and "_base64decode": the base64 codec for scripts.
#include "base64.h"
#include "builtins.h"

namespace morv {

// The base64 text of the argument's text.
variable base64encode(NameTable vars) {
    variable result;
    result.type = Tag::string;
    std::string scratch;
    const std::string_view text = get_string(arg0(vars), scratch);
    checktext((text.size() + 2) / 3 * 4, "_base64encode");
    result.stringvalue = base64::to_base64(text);
    return result;
}

// The bytes that the argument's base64 text stands for, as a text; a text
// that is not padded base64 ends the run through the codec's runtime error.
variable base64decode(NameTable vars) {
    variable result;
    result.type = Tag::string;
    std::string scratch;
    result.stringvalue = base64::from_base64(get_string(arg0(vars), scratch));
    return result;
}

}  // namespace morv
