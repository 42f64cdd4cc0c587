#include "keystroke_helper/key_names.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace zumikeys {

std::string_view keyNameForKeysym(std::uint32_t keysym) {
    switch (keysym) {
    case XKB_KEY_Return: return "Return";
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return "Tab";
    case XKB_KEY_space: return "Space";
    case XKB_KEY_BackSpace: return "Delete";
    case XKB_KEY_Escape: return "Escape";
    case XKB_KEY_Delete: return "ForwardDelete";
    case XKB_KEY_F1: return "F1";
    case XKB_KEY_F2: return "F2";
    case XKB_KEY_F3: return "F3";
    case XKB_KEY_F4: return "F4";
    case XKB_KEY_F5: return "F5";
    case XKB_KEY_F6: return "F6";
    case XKB_KEY_F7: return "F7";
    case XKB_KEY_F8: return "F8";
    case XKB_KEY_F9: return "F9";
    case XKB_KEY_F10: return "F10";
    case XKB_KEY_F11: return "F11";
    case XKB_KEY_F12: return "F12";
    case XKB_KEY_Left: return "\u2190";   // ←
    case XKB_KEY_Right: return "\u2192";  // →
    case XKB_KEY_Down: return "\u2193";   // ↓
    case XKB_KEY_Up: return "\u2191";     // ↑
    default: return {};
    }
}

}  // namespace zumikeys
