// DestructiveMenu: a context menu whose entries marked destructive ("Delete…",
// "Restore Section", "Delete Point") are drawn in Theme::destructive, and whose
// dividers are drawn as a faint white line (the style's own, a shade of the
// menu's background, vanishes on the dark theme). Owned by the widget that pops
// it up.
//   auto* menu = new DestructiveMenu(this);
//   DestructiveMenu::markDestructive(menu->addAction(tr("Delete Point")));
#pragma once

#include <QMenu>

class QStyleOptionMenuItem;

class DestructiveMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;
    static void markDestructive(QAction* action);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void paintEvent(QPaintEvent* event) override;
};
