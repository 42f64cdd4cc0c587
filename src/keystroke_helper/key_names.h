// Fixed names of the keys that type no text of their own (Return, arrows, F1–F12…),
// matched by the keysym at the key's first shift level, so that Shift+Tab is still
// "Tab" and Ctrl+Alt+F1 still "F1".
#pragma once

#include <cstdint>
#include <string_view>

namespace zumikeys {

// The fixed name of the key whose unshifted keysym is `keysym`, or empty when the
// key has none and its typed text is used instead.
std::string_view keyNameForKeysym(std::uint32_t keysym);

}  // namespace zumikeys
