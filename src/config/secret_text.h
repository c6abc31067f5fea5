#pragma once
// Keys and pass phrases are wiped from memory before it is freed, so that no copy is
// left behind in the heap for a memory dump, a swap file or a later reader.

#include <optional>
#include <string>

namespace mlv::config {

// Overwrites the bytes, then empties the text.
void wipe(std::string& secret);
void wipe(std::optional<std::string>& secret);

// A text holding a secret, wiped when it goes out of scope. Neither copied nor moved:
// a moved-from short text would keep its bytes.
class SecretText {
public:
    explicit SecretText(std::string text) : text_(std::move(text)) {}
    ~SecretText() { wipe(text_); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace mlv::config
