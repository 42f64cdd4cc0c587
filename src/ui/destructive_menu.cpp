#include "ui/destructive_menu.h"

#include <QStyleOptionMenuItem>

#include "ui/theme.h"

void DestructiveMenu::markDestructive(QAction* action) { action->setProperty("destructive", true); }

bool DestructiveMenu::isDestructive(const QAction* action) {
    return action && action->property("destructive").toBool();
}

void DestructiveMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (!isDestructive(action)) return;
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText}) {
        option->palette.setColor(role, Theme::destructive());
    }
}
