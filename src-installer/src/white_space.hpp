#pragma once
// Trimming by the Unicode White_Space property, on UTF-8 text.

#include <string_view>

namespace vl {

// True for the code points with the Unicode White_Space property: U+0009-000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end. Ill-formed UTF-8 is never trimmed.
std::string_view trim_white_space(std::string_view utf8);

// The text without double-quote characters (U+0022) at either end, however many there are.
std::string_view trim_double_quotes(std::string_view utf8);

}  // namespace vl
