// An optional piece of text held behind one pointer: the key label of a recorded
// key press. It reads and writes like std::optional<std::string>, but the absent
// case, which is every event but the few key presses of a recording, costs 8 bytes
// instead of 40 (a long recording holds millions of events, in several copies).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}  // NOLINT: reads like std::optional
    OptionalText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}  // NOLINT: as above
    OptionalText(const char* text) : OptionalText(std::string(text)) {}                        // NOLINT: as above
    OptionalText(const OptionalText& other) : text_(copyOf(other)) {}
    OptionalText(OptionalText&&) noexcept = default;
    ~OptionalText() = default;

    OptionalText& operator=(const OptionalText& other) {
        if (this != &other) text_ = copyOf(other);
        return *this;
    }
    OptionalText& operator=(OptionalText&&) noexcept = default;
    OptionalText& operator=(std::nullopt_t) {
        text_.reset();
        return *this;
    }
    OptionalText& operator=(std::string text) {
        text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    OptionalText& operator=(const char* text) { return *this = std::string(text); }
    OptionalText& operator=(std::optional<std::string> text) {
        if (text) {
            return *this = std::move(*text);
        }
        return *this = std::nullopt;
    }

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // Like std::optional, only with a value.
    const std::string& operator*() const { return *text_; }
    std::string& operator*() { return *text_; }
    const std::string* operator->() const { return text_.get(); }
    std::string* operator->() { return text_.get(); }
    std::optional<std::string> toOptional() const { return text_ ? std::optional<std::string>(*text_) : std::nullopt; }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    // Equal to a text only with that value.
    friend bool operator==(const OptionalText& a, const std::string& text) { return a && *a == text; }
    friend bool operator==(const OptionalText& a, const char* text) { return a && *a == text; }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a; }

private:
    static std::unique_ptr<std::string> copyOf(const OptionalText& other) {
        return other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
    }

    std::unique_ptr<std::string> text_;
};
