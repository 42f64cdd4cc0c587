/*
 * Splits piped bytes into lines and reads each line as JSON. LineBuffer carries a partial line
 * from one read to the next, and the parsers turn a whole line into the ready signal or a key
 * press, rejecting anything that is not a JSON object.
 */
#include "recording/keystroke_line.h"

#include <nlohmann/json.hpp>

std::vector<std::string> LineBuffer::append(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view segment = bytes.substr(0, end);
        if (!isDiscarding_) pending_.append(segment);
        // The cap is checked after each append, so a 70000-byte line spread over several reads is
        // cleared once pending passes 65536 bytes, and its later segments are skipped until its
        // line feed.
        if (pending_.size() > kMaxLineBytes) {
            pending_.clear();
            isDiscarding_ = true;
        }
        if (end == std::string_view::npos) break;
        if (!isDiscarding_) lines.push_back(std::move(pending_));
        pending_.clear();
        // A line feed ends discarding, so the next line starts fresh.
        isDiscarding_ = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

nlohmann::json parseObject(std::string_view line) {
    // No exceptions: a malformed line (bad UTF-8 included) gives a discarded value.
    nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    // Arrays and scalars become a null value, so callers need only test is_object.
    return json.is_object() ? json : nlohmann::json();
}

}  // namespace

bool isHelperReadyLine(std::string_view line) {
    const nlohmann::json json = parseObject(line);
    if (!json.is_object()) return false;
    const auto status = json.find("status");
    return status != json.end() && status->is_string() && status->get_ref<const std::string&>() == "ready";
}

std::optional<KeystrokeLine> parseKeystrokeLine(std::string_view line) {
    const nlohmann::json json = parseObject(line);
    if (!json.is_object() || !json.contains("t")) return std::nullopt;
    const auto text = json.find("c");
    if (text == json.end() || !text->is_string()) return std::nullopt;
    KeystrokeLine result{text->get<std::string>(), std::nullopt};
    if (const auto m = json.find("m"); m != json.end()) {
        if (m->is_number_unsigned()) {
            result.modifiers = m->get<std::uint64_t>();
        } else if (m->is_number_integer() && m->get<std::int64_t>() >= 0) {
            result.modifiers = static_cast<std::uint64_t>(m->get<std::int64_t>());
        }
    }
    return result;
}
