#include "keystroke_helper/keyboard_tap.h"

#include "keystroke_helper/grab_witness.h"
#include "keystroke_helper/key_line.h"
#include "keystroke_helper/key_names.h"
#include "keystroke_helper/key_repeat.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <string>
#include <utility>

namespace zumikeys {

// The owners of KeyboardTap::State's resources; outside the unnamed namespace, as
// State is not in it.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XcbCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct ContextUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapUnref {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateUnref {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
struct ComposeTableUnref {
    void operator()(xkb_compose_table* table) const { xkb_compose_table_unref(table); }
};
struct ComposeStateUnref {
    void operator()(xkb_compose_state* state) const { xkb_compose_state_unref(state); }
};

namespace {

bool xErrorSeen = false;

int noteXError(Display*, XErrorEvent*) {
    xErrorSeen = true;
    return 0;
}

int endOnLostConnection(Display*) { _exit(0); }

std::unique_ptr<xkb_compose_table, ComposeTableUnref> loadComposeTable(xkb_context* context) {
    // The user's locale decides the compose sequences (dead keys); C.UTF-8 and a
    // missing locale fall back to the common UTF-8 table.
    const char* locale = std::setlocale(LC_CTYPE, "");
    for (const char* name : {locale, "en_US.UTF-8"}) {
        if (!name) continue;
        if (xkb_compose_table* table = xkb_compose_table_new_from_locale(context, name, XKB_COMPOSE_COMPILE_NO_FLAGS))
            return std::unique_ptr<xkb_compose_table, ComposeTableUnref>(table);
    }
    return nullptr;
}

}  // namespace

void installQuietXErrorHandlers() {
    XSetErrorHandler(noteXError);
    XSetIOErrorHandler(endOnLostConnection);
}

struct KeyboardTap::State {
    std::unique_ptr<Display, DisplayCloser> display;
    std::unique_ptr<xcb_connection_t, XcbCloser> xcb;  // the keymap is fetched through it
    std::unique_ptr<GrabWitness> witness;
    std::int32_t keyboardId = -1;
    int xiOpcode = 0;
    int xkbEventBase = 0;
    std::unique_ptr<xkb_context, ContextUnref> context;
    std::unique_ptr<xkb_keymap, KeymapUnref> keymap;
    std::unique_ptr<xkb_state, StateUnref> state;
    // The key text is read from this one: `state` with Control left out, in the
    // layout whose letter a shortcut shows (see setTextState).
    std::unique_ptr<xkb_state, StateUnref> textState;
    // `textState` with Caps Lock left out too: the level a key is at in each
    // layout is compared in it (see firstLatinLayout).
    std::unique_ptr<xkb_state, StateUnref> levelState;
    std::unique_ptr<xkb_compose_table, ComposeTableUnref> composeTable;
    std::unique_ptr<xkb_compose_state, ComposeStateUnref> compose;
    KeyRepeat repeat;              // the held key's repeats, counted here (see KeyRepeat)
    bool isKeymapChanged = false;  // a remapping came in, its keymap not read yet

    bool loadKeymap();
    void applyServerState();
    void setTextState(std::optional<xkb_layout_index_t> layout);
    std::optional<xkb_layout_index_t> firstLatinLayout(xkb_keycode_t key) const;
    std::string typedText(xkb_keycode_t key, bool isShortcut);
    std::string deadKeyText(xkb_keysym_t keysym) const;
    std::optional<std::string> textOfKey(xkb_keycode_t key);
    ModifierState modifiers() const;

    // The steps of KeyboardTap::run.
    bool isRecorded(bool isUnderGrab) const;
    void emit(xkb_keycode_t key, const KeyHandler& onKey);
    bool repeatBeforeNextEvent(const KeyHandler& onKey);
    void takeXkbEvent(const XkbEvent& event);
    void takeRawKeyEvent(const XGenericEventCookie& cookie, const KeyHandler& onKey);
    void readKeymapAfterRemapping();
};

bool KeyboardTap::State::loadKeymap() {
    std::unique_ptr<xkb_keymap, KeymapUnref> newKeymap(
        xkb_x11_keymap_new_from_device(context.get(), xcb.get(), keyboardId, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!newKeymap) return false;
    std::unique_ptr<xkb_state, StateUnref> newState(xkb_state_new(newKeymap.get()));
    std::unique_ptr<xkb_state, StateUnref> newTextState(xkb_state_new(newKeymap.get()));
    std::unique_ptr<xkb_state, StateUnref> newLevelState(xkb_state_new(newKeymap.get()));
    if (!newState || !newTextState || !newLevelState) return false;
    if (state) {
        // A remapping: the modifiers and layout stay those of the events taken in
        // so far. The server's own state may already be further on (the keys still
        // queued here were pressed before it), so asking it would give an earlier
        // key the modifiers of a later one.
        xkb_state_update_mask(newState.get(), xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED),
                              xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LATCHED),
                              xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED),
                              xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_DEPRESSED),
                              xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_LATCHED),
                              xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_LOCKED));
    }
    const bool firstKeymap = !state;
    keymap = std::move(newKeymap);
    state = std::move(newState);
    textState = std::move(newTextState);
    levelState = std::move(newLevelState);
    if (firstKeymap) applyServerState();
    return true;
}

void KeyboardTap::State::applyServerState() {
    XkbStateRec server{};
    if (XkbGetState(display.get(), XkbUseCoreKbd, &server) != Success) return;
    xkb_state_update_mask(state.get(), server.base_mods, server.latched_mods, server.locked_mods,
                          static_cast<xkb_layout_index_t>(server.base_group),
                          static_cast<xkb_layout_index_t>(server.latched_group),
                          static_cast<xkb_layout_index_t>(server.locked_group));
}

namespace {

xkb_mod_mask_t modifierMask(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << index;
}

}  // namespace

// Loads `textState` with the modifiers of `state` less Control and with the
// layout of `state`, or `layout` instead when one is given, and `levelState` the
// same, with Caps Lock left out too. With Control held, xkbcommon gives a letter
// (and [, \, ], ^, _, @, Space) as a control character, which has nothing to show,
// while Control+S is the shortcut a recording shows as the Control flag with "s".
void KeyboardTap::State::setTextState(std::optional<xkb_layout_index_t> layout) {
    const xkb_mod_mask_t control = modifierMask(keymap.get(), XKB_MOD_NAME_CTRL);
    const xkb_mod_mask_t capsLock = modifierMask(keymap.get(), XKB_MOD_NAME_CAPS);
    const auto layoutOf = [&](xkb_state_component which) { return xkb_state_serialize_layout(state.get(), which); };
    for (const auto& [target, leftOut] :
         {std::pair{textState.get(), control}, std::pair{levelState.get(), control | capsLock}}) {
        const auto mods = [&](xkb_state_component which) {
            return xkb_state_serialize_mods(state.get(), which) & ~leftOut;
        };
        if (layout) {
            xkb_state_update_mask(target, mods(XKB_STATE_MODS_DEPRESSED), mods(XKB_STATE_MODS_LATCHED),
                                  mods(XKB_STATE_MODS_LOCKED), 0, 0, *layout);
        } else {
            xkb_state_update_mask(target, mods(XKB_STATE_MODS_DEPRESSED), mods(XKB_STATE_MODS_LATCHED),
                                  mods(XKB_STATE_MODS_LOCKED), layoutOf(XKB_STATE_LAYOUT_DEPRESSED),
                                  layoutOf(XKB_STATE_LAYOUT_LATCHED), layoutOf(XKB_STATE_LAYOUT_LOCKED));
        }
    }
}

namespace {

bool isLatinLetter(xkb_keysym_t keysym) {
    return (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) || (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z);
}

// The text of a finished compose sequence; empty when it gives none.
std::string composedText(xkb_compose_state* compose) {
    const int length = xkb_compose_state_get_utf8(compose, nullptr, 0);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    xkb_compose_state_get_utf8(compose, text.data(), text.size());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

// The first layout of the keymap with a Latin letter on `key` at the level of the
// active layout's symbol; none when no layout has one. Each layout's key type
// decides which level the modifiers of `textState` choose there, and a layout
// counts only where they choose the level they choose in the active one (a layout
// whose key ignores AltGr has its first-level letter for AltGr, while the active
// layout gives the symbol that AltGr picks out). Caps Lock is left out of that
// comparison (in `levelState`), as some key types give the capital letter through
// a level of their own and others by changing the first level's case: a letter
// typed with Caps Lock is the same letter either way.
std::optional<xkb_layout_index_t> KeyboardTap::State::firstLatinLayout(xkb_keycode_t key) const {
    const xkb_layout_index_t active = xkb_state_key_get_layout(textState.get(), key);
    if (active == XKB_LAYOUT_INVALID) return std::nullopt;
    const xkb_level_index_t activeLevel = xkb_state_key_get_level(levelState.get(), key, active);
    if (activeLevel == XKB_LEVEL_INVALID) return std::nullopt;
    const xkb_layout_index_t count = xkb_keymap_num_layouts_for_key(keymap.get(), key);
    for (xkb_layout_index_t layout = 0; layout < count; ++layout) {
        if (xkb_state_key_get_level(levelState.get(), key, layout) != activeLevel) continue;
        const xkb_level_index_t level = xkb_state_key_get_level(textState.get(), key, layout);
        const xkb_keysym_t* syms = nullptr;
        if (level != XKB_LEVEL_INVALID &&
            xkb_keymap_key_get_syms_by_level(keymap.get(), key, layout, level, &syms) == 1 && isLatinLetter(syms[0]))
            return layout;
    }
    return std::nullopt;
}

// What the key types without Control, with Shift, AltGr, Caps Lock and the layout
// as they are. A shortcut (Control, Alt or Super held) on a key whose layout has
// no Latin letter there (Cyrillic, Greek) gives the Latin letter that Qt's and
// GTK's shortcut matching find for it: that of the first layout with one at the
// same level of the key, so that Control+C on a Russian layout is Control with
// "c", not "с", while Control+AltGr+E on a Greek layout keeps its "€".
std::string KeyboardTap::State::typedText(xkb_keycode_t key, bool isShortcut) {
    setTextState(std::nullopt);
    if (isShortcut && !isLatinLetter(xkb_state_key_get_one_sym(textState.get(), key))) {
        if (const std::optional<xkb_layout_index_t> latin = firstLatinLayout(key)) setTextState(latin);
    }
    const int length = xkb_state_key_get_utf8(textState.get(), key, nullptr, 0);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    xkb_state_key_get_utf8(textState.get(), key, text.data(), text.size());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The character of a dead key pressed as a shortcut, when it starts no sequence:
// what the compose table gives for the dead key typed twice ("^" for the dead
// circumflex, "´" for the dead acute); empty for any other key.
std::string KeyboardTap::State::deadKeyText(xkb_keysym_t keysym) const {
    if (!composeTable) return {};
    const std::unique_ptr<xkb_compose_state, ComposeStateUnref> twice(
        xkb_compose_state_new(composeTable.get(), XKB_COMPOSE_STATE_NO_FLAGS));
    if (!twice) return {};
    xkb_compose_state_feed(twice.get(), keysym);
    if (xkb_compose_state_get_status(twice.get()) != XKB_COMPOSE_COMPOSING) return {};
    xkb_compose_state_feed(twice.get(), keysym);
    if (xkb_compose_state_get_status(twice.get()) != XKB_COMPOSE_COMPOSED) return {};
    return composedText(twice.get());
}

ModifierState KeyboardTap::State::modifiers() const {
    const auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(state.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    return {active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT), active(XKB_MOD_NAME_LOGO)};
}

// A key pressed as a shortcut (Control, Alt or Super held) goes past the dead
// keys, as GTK's own input method lets a key with Control or Alt past:
// it neither starts a sequence nor takes part in or ends one already started,
// and gives its own text.
std::optional<std::string> KeyboardTap::State::textOfKey(xkb_keycode_t key) {
    const bool isShortcutKey = isShortcut(modifiers());
    // Named keys are matched by the keysym of the key's first level.
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
    const xkb_keysym_t* baseSyms = nullptr;
    if (layout != XKB_LAYOUT_INVALID && xkb_keymap_key_get_syms_by_level(keymap.get(), key, layout, 0, &baseSyms) > 0) {
        const std::string_view name = keyNameForKeysym(baseSyms[0]);
        if (!name.empty()) {
            if (compose && !isShortcutKey) xkb_compose_state_reset(compose.get());
            return std::string(name);
        }
    }

    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state.get(), key);
    std::string text;
    if (isShortcutKey) {
        text = typedText(key, true);
        if (text.empty()) text = deadKeyText(keysym);
    } else if (compose && xkb_compose_state_feed(compose.get(), keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose.get())) {
        case XKB_COMPOSE_COMPOSING: return std::nullopt;  // a dead key: its text comes with the next key
        case XKB_COMPOSE_COMPOSED:
            text = composedText(compose.get());
            xkb_compose_state_reset(compose.get());
            break;
        case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose.get()); return std::nullopt;
        case XKB_COMPOSE_NOTHING: text = typedText(key, false); break;
        }
    } else {
        text = typedText(key, false);
    }
    if (startsWithControlCharacter(text) || !isValidUtf8(text)) return std::nullopt;
    return text;
}

KeyboardTap::KeyboardTap(std::unique_ptr<State> state) : state_(std::move(state)) {}
KeyboardTap::~KeyboardTap() = default;

std::unique_ptr<KeyboardTap> KeyboardTap::open() {
    auto s = std::make_unique<State>();
    s->display.reset(XOpenDisplay(nullptr));
    if (!s->display) return nullptr;
    Display* display = s->display.get();
    xErrorSeen = false;
    // The witness listens before the tap does, so that it can have every press the
    // tap gets; errors on its connection are noted for the check below too.
    s->witness = GrabWitness::open();
    if (!s->witness) return nullptr;

    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &xkbOpcode, &s->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) return nullptr;
    int xiEvent = 0, xiError = 0;
    if (!XQueryExtension(display, "XInputExtension", &s->xiOpcode, &xiEvent, &xiError)) return nullptr;
    // The version is announced per connection. From 2.1 on the server sends raw
    // events whatever grab is active; under 2.0 none come while any client holds a
    // grab, so a window switcher's Alt+Tab would lose the release of Tab (and Tab
    // repeat until the next key), and shortcuts typed under a grab would be lost.
    // 2.2 is what the server is asked for; it answers with its own version when that
    // is lower (then grabs hide keys from the tap as from the witness), and raw
    // touch events, new in 2.2, come only to clients that select them.
    int xiMajor = 2, xiMinor = 2;
    if (XIQueryVersion(display, &xiMajor, &xiMinor) != Success) return nullptr;

    // Raw key presses of the master keyboards: delivered whatever window has the
    // focus, one per press, and only copied to us; the keyboard keeps working as before.
    unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maskBits, XI_RawKeyPress);
    XISetMask(maskBits, XI_RawKeyRelease);  // ends the repeat of a held key
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof maskBits), maskBits};
    if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) return nullptr;

    // Keymap changes (another layout, a remapped key) and the modifier and group state.
    const unsigned int mapEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    if (!XkbSelectEvents(display, XkbUseCoreKbd, mapEvents, mapEvents)) return nullptr;
    if (!XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                               XkbAllStateComponentsMask))
        return nullptr;
    XSync(display, False);
    if (xErrorSeen) return nullptr;

    s->xcb.reset(xcb_connect(DisplayString(display), nullptr));
    if (!s->xcb || xcb_connection_has_error(s->xcb.get())) return nullptr;
    if (!xkb_x11_setup_xkb_extension(s->xcb.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    s->keyboardId = xkb_x11_get_core_keyboard_device_id(s->xcb.get());
    if (s->keyboardId < 0) return nullptr;
    s->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!s->context) return nullptr;
    xkb_context_set_log_level(s->context.get(), XKB_LOG_LEVEL_CRITICAL);
    if (!s->loadKeymap()) return nullptr;

    s->composeTable = loadComposeTable(s->context.get());
    if (s->composeTable) s->compose.reset(xkb_compose_state_new(s->composeTable.get(), XKB_COMPOSE_STATE_NO_FLAGS));

    return std::unique_ptr<KeyboardTap>(new KeyboardTap(std::move(s)));
}

namespace {

// The server's key repeat, or none when it is switched off.
std::optional<KeyRepeat::Rate> repeatRate(Display* display) {
    XkbDescPtr description = XkbAllocKeyboard();
    if (!description) return std::nullopt;
    std::optional<KeyRepeat::Rate> rate;
    if (XkbGetControls(display, XkbRepeatKeysMask | XkbControlsEnabledMask, description) == Success &&
        description->ctrls && (description->ctrls->enabled_ctrls & XkbRepeatKeysMask) &&
        description->ctrls->repeat_interval > 0) {
        rate = KeyRepeat::Rate{std::chrono::milliseconds(description->ctrls->repeat_delay),
                               std::chrono::milliseconds(description->ctrls->repeat_interval)};
    }
    XkbFreeKeyboard(description, 0, True);
    return rate;
}

// Whether the server holds `key` down now, on the core keyboard.
bool isKeyDown(Display* display, std::uint32_t key) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return key < 256 && ((static_cast<unsigned char>(keys[key / 8]) >> (key % 8)) & 1) != 0;
}

// Whether the next event the server has sent so far (read without waiting) is one
// more of the burst that one remapping sends.
bool nextIsKeymapChange(Display* display, int xkbEventBase) {
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type == MappingNotify) return true;
    if (next.type != xkbEventBase) return false;
    const int xkbType = reinterpret_cast<const XkbEvent&>(next).any.xkb_type;
    return xkbType == XkbMapNotify || xkbType == XkbNewKeyboardNotify;
}

}  // namespace

// A key typed under another client's grab, or a repeat of one, is recorded only as
// a shortcut; one withheld touches neither the text nor the dead keys.
bool KeyboardTap::State::isRecorded(bool isUnderGrab) const { return !isUnderGrab || isRecordedUnderGrab(modifiers()); }

void KeyboardTap::State::emit(xkb_keycode_t key, const KeyHandler& onKey) {
    if (std::optional<std::string> text = textOfKey(key)) onKey(*text, modifierValue(modifiers()));
}

// With a repeat due and no event in yet, waits for the one or the other. True when
// the repeat came first (it has been taken), false when an event is to be read.
bool KeyboardTap::State::repeatBeforeNextEvent(const KeyHandler& onKey) {
    using Clock = KeyRepeat::Clock;
    Display* connection = display.get();
    const std::optional<Clock::time_point> due = repeat.due();
    if (!due || XPending(connection) != 0) return false;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    pollfd events{ConnectionNumber(connection), POLLIN, 0};
    if (poll(&events, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) != 0) return false;
    const auto keyIsDown = [connection](std::uint32_t key) { return isKeyDown(connection, key); };
    if (const std::optional<std::uint32_t> key = repeat.fire(Clock::now(), keyIsDown);
        key && isRecorded(repeat.isUnderGrab()))
        emit(*key, onKey);
    return true;
}

// The modifier and group state, and the notices of a remapping.
void KeyboardTap::State::takeXkbEvent(const XkbEvent& event) {
    switch (event.any.xkb_type) {
    case XkbStateNotify:
        xkb_state_update_mask(state.get(), event.state.base_mods, event.state.latched_mods, event.state.locked_mods,
                              static_cast<xkb_layout_index_t>(event.state.base_group),
                              static_cast<xkb_layout_index_t>(event.state.latched_group),
                              static_cast<xkb_layout_index_t>(event.state.locked_group));
        break;
    case XkbNewKeyboardNotify:
    case XkbMapNotify: isKeymapChanged = true; break;
    default: break;
    }
}

void KeyboardTap::State::takeRawKeyEvent(const XGenericEventCookie& cookie, const KeyHandler& onKey) {
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    const auto key = static_cast<xkb_keycode_t>(raw->detail);
    if (cookie.evtype == XI_RawKeyPress) {
        const bool isUnderGrab =
            witness->isUnderGrab({raw->deviceid, raw->sourceid, static_cast<std::uint32_t>(raw->time),
                                  static_cast<std::uint32_t>(raw->detail)});
        using Press = KeyRepeat::Press;
        const Press how = !isRecorded(isUnderGrab) ? Press::Withheld
                          : isUnderGrab            ? Press::RecordedUnderGrab
                                                   : Press::Recorded;
        if (how != Press::Withheld) emit(key, onKey);
        repeat.press(key, KeyRepeat::Clock::now(),
                     xkb_keymap_key_repeats(keymap.get(), key) ? repeatRate(display.get()) : std::nullopt, how);
    } else if (cookie.evtype == XI_RawKeyRelease) {
        repeat.release(key);
    }
}

// The keymap is read right after a remapping, before any later key: a key is read
// with the keymap in force when it was pressed only if the map is fetched before
// the next remapping (one that follows the key at once, as a layout switch or a
// remapped spare key does). One remapping sends a burst of events; what of it has
// come in already is taken in first.
void KeyboardTap::State::readKeymapAfterRemapping() {
    if (!isKeymapChanged || nextIsKeymapChange(display.get(), xkbEventBase)) return;
    loadKeymap();  // on failure the previous keymap stays
    isKeymapChanged = false;
}

void KeyboardTap::run(const KeyHandler& onKey) {
    State& s = *state_;
    Display* display = s.display.get();
    for (;;) {
        if (s.repeatBeforeNextEvent(onKey)) continue;
        XEvent event;
        XNextEvent(display, &event);  // a lost connection ends the process (installQuietXErrorHandlers)
        if (event.type == s.xkbEventBase) {
            s.takeXkbEvent(reinterpret_cast<const XkbEvent&>(event));
        } else if (event.type == GenericEvent && event.xcookie.extension == s.xiOpcode &&
                   XGetEventData(display, &event.xcookie)) {
            s.takeRawKeyEvent(event.xcookie, onKey);
            XFreeEventData(display, &event.xcookie);
        }
        s.readKeymapAfterRemapping();
    }
}

}  // namespace zumikeys
