#pragma once
// ASCII letter case for keywords, methods and placeholders; other bytes, UTF-8 ones
// included, stay as they are whatever the process's locale.

#include <string>

namespace mlv::engine {

inline std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

inline std::string lower_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace mlv::engine
