/*
 * Marks actions through a dynamic "destructive" property and recolours them in each item's style
 * option. After the base menu paints, it draws a thin line over every visible separator.
 */
#include "ui/destructive_menu.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

#include "ui/theme.h"

void DestructiveMenu::markDestructive(QAction* action) { action->setProperty("destructive", true); }

bool DestructiveMenu::isDestructive(const QAction* action) {
    // A null action counts as not destructive.
    return action && action->property("destructive").toBool();
}

void DestructiveMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (!isDestructive(action)) return;
    // HighlightedText is included so a hovered destructive item keeps its colour.
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText}) {
        option->palette.setColor(role, Theme::destructive());
    }
}

void DestructiveMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    QPainter painter(this);
    for (QAction* action : actions()) {
        if (!action->isSeparator() || !action->isVisible()) continue;
        const QRect item = actionGeometry(action);
        constexpr int kInset = 8;
        // A 1 px line at the item's vertical centre, inset 8 px on each side, in primary text at
        // 12 % opacity.
        painter.fillRect(QRect(item.left() + kInset, item.center().y(), item.width() - 2 * kInset, 1),
                         Theme::withOpacity(Theme::textPrimary(), 0.12));
    }
}
