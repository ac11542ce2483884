#pragma once

#include <charconv>
#include <string_view>

namespace OFX::Host {

/// The number that `text` starts with, after white space and a sign; 0 when there is none. Ignores the locale.
template <class Number>
Number leadingNumber(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\n\v\f\r+");
    Number number = 0;
    if (start != std::string_view::npos) std::from_chars(text.data() + start, text.data() + text.size(), number);
    return number;
}

}  // namespace OFX::Host
