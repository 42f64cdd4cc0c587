/*
 * Cuts lists and key labels read from a recording down to their limits and returns one warning
 * line for each kind of cut. Lists are truncated from the end. Key labels are cut by code point
 * through firstCharacters, so a multi-byte character is never split.
 */
#include "model/size_limits.h"

#include <algorithm>

#include "model/edit_project.h"

namespace {

template <typename T>
void keepFirst(std::vector<T>& list, std::size_t limit, const char* what, std::vector<std::string>& warnings) {
    // At or under the limit nothing changes and no warning is added.
    if (list.size() <= limit) return;
    warnings.push_back("holds " + std::to_string(list.size()) + " " + what + "; only the first " +
                       std::to_string(limit) + " are kept (the limit of " + what + ")");
    list.resize(limit);
    list.shrink_to_fit();
}

}  // namespace

std::vector<std::string> limitListSizes(EditProject& project) {
    std::vector<std::string> warnings;
    keepFirst(project.keyframes, kMaxKeyframes, "zoom keyframes", warnings);
    keepFirst(project.trimState.cutSegments, kMaxCutSegments, "cut segments", warnings);
    return warnings;
}

std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte that does not continue a UTF-8 sequence starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count) return text.substr(0, i);
    }
    return text;
}

std::vector<std::string> limitKeyLabels(std::vector<CursorEvent>& events) {
    std::size_t cut = 0;
    std::size_t longest = 0;
    for (CursorEvent& event : events) {
        // A label with no more bytes than the limit cannot have more characters, so it is skipped
        // without a scan.
        if (!event.keyCharacter || event.keyCharacter->size() <= kMaxKeyLabelCharacters) continue;
        std::string shortened = firstCharacters(*event.keyCharacter, kMaxKeyLabelCharacters);
        // Equal sizes mean the label had no more characters than the limit despite its byte
        // length, so it is neither changed nor counted.
        if (shortened.size() == event.keyCharacter->size()) continue;
        // This is measured before the move, in bytes of the uncut label.
        longest = std::max(longest, event.keyCharacter->size());
        event.keyCharacter = std::move(shortened);
        ++cut;
    }
    if (cut == 0) return {};
    return {"holds " + std::to_string(cut) + " key labels longer than " + std::to_string(kMaxKeyLabelCharacters) +
            " characters (the longest " + std::to_string(longest) + " bytes); each is cut to its first " +
            std::to_string(kMaxKeyLabelCharacters) + " (the limit of a key label)"};
}
