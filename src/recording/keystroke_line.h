// Reading the keystroke helper's output: the line buffer that turns the pipe's
// chunks into whole lines, and the parsing of one line (the ready line or a key
// press). Pure code, used by the helper link and the Input Monitoring probe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Joins the bytes read from a pipe into lines. A line cut between two reads (even
// inside a UTF-8 character) is completed by the next read; the line feed is not
// part of the line. A line longer than kMaxLineBytes is dropped as a whole.
class LineBuffer {
public:
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    // Adds `bytes` and returns the lines they complete, in order.
    std::vector<std::string> append(std::string_view bytes);
    // The start of a line whose end has not arrived yet.
    const std::string& pending() const { return pending_; }

private:
    std::string pending_;
    bool isDiscarding_ = false;  // inside an over-long line, until its line feed
};

// One key press as the helper reported it.
struct KeystrokeLine {
    std::string text;                        // "c"
    std::optional<std::uint64_t> modifiers;  // "m" when a non-negative integer
};

// Whether `line` is the helper's ready line, {"status":"ready"}.
bool isHelperReadyLine(std::string_view line);

// A key line: a JSON object with "t" (any value, unused), "c" text and "m" the
// modifiers (a non-negative integer; absent, null or anything else means none).
// None for anything else, malformed UTF-8 included.
std::optional<KeystrokeLine> parseKeystrokeLine(std::string_view line);
