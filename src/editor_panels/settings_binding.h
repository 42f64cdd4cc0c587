// SettingsBinding: a two-way binding to one settings group of the open project —
// how a section reads the group and how it writes a changed copy back. The Style
// tab binds its sections to EditorViewModel's getters and setters.
#pragma once

#include <functional>

template <typename T>
struct SettingsBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};
