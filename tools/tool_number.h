// The one parser of whole numbers on the tools' command lines.
#pragma once

#include <cstdlib>
#include <string>

// A whole decimal number from low to high: digits, with a minus sign before them for a negative
// one, and nothing else. "x", "4k", "", " 5", "+5", "1.0" and numbers outside the range are no
// numbers, where strtol or atoi would have read one (or wrapped one too large for an int into
// it). More than 18 digits are refused, so that the digits always fit a long long.
template <typename Int>
bool ParseWholeNumber(const std::string& text, Int low, Int high, Int& out)
{
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == sign || text.size() - sign > 18) return false;
    for (size_t i = sign; i < text.size(); i++)
        if (text[i] < '0' || text[i] > '9') return false;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < static_cast<long long>(low) || value > static_cast<long long>(high)) return false;
    out = static_cast<Int>(value);
    return true;
}
