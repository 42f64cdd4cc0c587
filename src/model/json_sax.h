// Bounded JSON reading: a document is parsed as a stream of events (nlohmann's
// SAX interface) instead of into a tree in one go, so that a reader keeps only
// what it needs, stops as soon as it has it, and refuses nesting deeper than any
// stored file has long before it costs memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "model/json_coding.h"
#include "support/regular_file.h"

// Deeper than any stored file nests (project.json reaches about 6).
inline constexpr std::size_t kMaxJsonDepth = 64;

inline const std::string kJsonTooDeepMessage =
    "The data isn't valid JSON: it nests deeper than " + std::to_string(kMaxJsonDepth) + " levels.";
inline const std::string kInvalidJsonMessage = "The data isn't valid JSON.";
// A file that ends where its document does not: no value at all, or cut short.
inline const std::string kEmptyJsonMessage = "The data isn't valid JSON: the file holds nothing.";
inline const std::string kJsonCutShortMessage = "The data isn't valid JSON: it is cut short.";

// A SAX handler that builds one value as nlohmann's own parser would (a key that
// repeats keeps its first place and its last value), refusing more than
// kMaxJsonDepth levels of arrays and objects. Also usable for one value inside a
// bigger stream: feed it that value's events and ask isComplete().
class JsonDomBuilder {
public:
    explicit JsonDomBuilder(Json& root) : root_(root) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(value); }
    bool string(std::string& value) { return add(std::move(value)); }
    bool binary(Json::binary_t& value) { return add(std::move(value)); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool key(std::string& name) {
        element_ = &(*stack_.back())[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        invalid_ = true;
        return false;
    }

    // At most this many values (scalars, arrays and objects) in all; more stops the build.
    void setValueLimit(std::size_t limit) { valueLimit_ = limit; }

    bool tooDeep() const { return tooDeep_; }
    bool tooLarge() const { return tooLarge_; }
    bool invalid() const { return invalid_; }
    // True once a whole value has been built.
    bool isComplete() const { return started_ && stack_.empty(); }
    // True once the first event of the value came in.
    bool isStarted() const { return started_; }
    std::size_t depth() const { return stack_.size(); }

private:
    template <typename V>
    Json* place(V&& value) {
        if (stack_.empty()) {
            started_ = true;
            root_ = Json(std::forward<V>(value));
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.emplace_back(std::forward<V>(value));
            return &parent.back();
        }
        *element_ = Json(std::forward<V>(value));
        return element_;
    }
    bool count() {
        if (++values_ <= valueLimit_) return true;
        tooLarge_ = true;
        return false;
    }
    template <typename V>
    bool add(V&& value) {
        if (!count()) return false;
        place(std::forward<V>(value));
        return true;
    }
    bool open(Json::value_t type) {
        if (stack_.size() >= kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        if (!count()) return false;
        stack_.push_back(place(type));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> stack_;
    Json* element_ = nullptr;
    std::size_t values_ = 0;
    std::size_t valueLimit_ = SIZE_MAX;
    bool started_ = false;
    bool tooDeep_ = false;
    bool tooLarge_ = false;
    bool invalid_ = false;
};

// The bytes of an open file as an input iterator for nlohmann's parser, read in
// blocks, so a document is parsed without holding its text.
//
// With Utf8::repaired, every byte that does not belong to a well-formed UTF-8
// sequence (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, a code point past U+10FFFF) reaches the parser as U+FFFD, one for
// each maximal ill-formed part as Unicode recommends. Such bytes are only ever
// valid JSON inside a string, and U+FFFD is never a structural character, so a
// repair changes one string's text and nothing of the document's shape: a parse
// that failed on them for that alone goes on.
class FileByteStream {
public:
    enum class Utf8 { asIs, repaired };

    FileByteStream(int fd, std::int64_t maxBytes, Utf8 utf8 = Utf8::asIs)
        : fd_(fd), maxBytes_(maxBytes), buffer_(1 << 16), repairsUtf8_(utf8 == Utf8::repaired) {}

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        Iterator() = default;
        explicit Iterator(FileByteStream* stream) : stream_(stream) {}
        const char& operator*() const { return stream_->current(); }
        Iterator& operator++() {
            stream_->advance();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return atEnd() == other.atEnd(); }

    private:
        bool atEnd() const { return !stream_ || stream_->atEnd(); }
        FileByteStream* stream_ = nullptr;
    };

    Iterator begin() { return Iterator(this); }
    Iterator end() { return Iterator(); }
    // Why the stream ended early: the system's error text when a read failed, or
    // that the file grew past its limit while it was read.
    const std::string& readError() const { return readError_; }
    // True once a read past the file's last byte was asked for: a parse that
    // stopped then found the document cut short (or the file empty).
    bool reachedEnd() const { return ended_ && position_ >= length_ && repairedPosition_ >= repairedLength_; }
    // How many ill-formed UTF-8 parts were replaced by U+FFFD so far (Utf8::repaired).
    std::size_t repairedSequences() const { return repairedSequences_; }

private:
    // Bytes come from the buffer as read; a character past ASCII, when repairing,
    // comes from repaired_ (itself or U+FFFD).
    bool atEnd() {
        if (repairedPosition_ < repairedLength_) return false;
        if (rawAtEnd()) return true;
        if (repairsUtf8_ && static_cast<unsigned char>(buffer_[position_]) >= 0x80) takeCharacter();
        return false;
    }
    const char& current() {
        atEnd();
        return repairedPosition_ < repairedLength_ ? repaired_[repairedPosition_] : buffer_[position_];
    }
    void advance() {
        if (atEnd()) return;
        if (repairedPosition_ < repairedLength_) {
            ++repairedPosition_;
        } else {
            ++position_;
        }
    }
    bool rawAtEnd() {
        if (position_ < length_) return false;
        fill();
        return position_ >= length_;
    }
    void fill();
    // The next character of the file (not ASCII), or U+FFFD in place of an
    // ill-formed part, into repaired_.
    void takeCharacter();

    int fd_;
    std::int64_t maxBytes_;
    std::int64_t total_ = 0;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    bool ended_ = false;
    std::string readError_;
    bool repairsUtf8_ = false;
    char repaired_[4] = {};
    std::size_t repairedPosition_ = 0;
    std::size_t repairedLength_ = 0;
    std::size_t repairedSequences_ = 0;
};

// Parses the whole of `file` (at most `maxBytes` of it) into `handler`, a SAX
// handler in nlohmann's form. Returns false when the handler or the parser
// stopped before the end; `readError` then says when the reading was the cause,
// and `reachedEnd` whether the file ended first (see FileByteStream::reachedEnd).
template <typename Handler>
bool saxParseFile(const RegularFile& file, Handler& handler, std::string* readError = nullptr,
                  std::int64_t maxBytes = kMaxJsonFileBytes, bool* reachedEnd = nullptr) {
    FileByteStream stream(file.fd(), maxBytes);
    const bool completed = Json::sax_parse(stream.begin(), stream.end(), &handler);
    if (readError) *readError = stream.readError();
    if (reachedEnd) *reachedEnd = stream.reachedEnd();
    return completed;
}

// Why a document that the parser refused is not JSON: it nests too deeply, the
// file holds no value at all, it is cut short (the file ended inside its value),
// or anything else.
inline const std::string& invalidJsonMessage(bool tooDeep, bool reachedEnd, bool valueStarted) {
    if (tooDeep) return kJsonTooDeepMessage;
    if (reachedEnd) return valueStarted ? kJsonCutShortMessage : kEmptyJsonMessage;
    return kInvalidJsonMessage;
}
