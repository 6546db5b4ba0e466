#pragma once

#include <string>
#include <string_view>

namespace orv {

// A UTF-8 text as a JSON string, quotes included: `"` and `\` escaped, every control byte as
// \u00XX, all else as it is.
std::string JsonQuoted(std::string_view text);

}  // namespace orv
