/*
 * Builds the application palette from Theme colours and installs it with the Fusion style and
 * Fonts::system(13). Each role is first set for every colour group, then only the disabled group's
 * text roles are replaced with the secondary text colour. Reversing that order would let the
 * all-group calls overwrite the disabled colours.
 */
#include "ui/dark_theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "ui/fonts.h"
#include "ui/theme.h"

QPalette darkPalette() {
    QPalette pal;
    // QPalette::setColor without a group sets the role in the active, inactive and disabled groups
    // alike.
    const auto all = [&](QPalette::ColorRole role, const QColor& c) { pal.setColor(role, c); };
    all(QPalette::Window, Theme::background());
    all(QPalette::WindowText, Theme::textPrimary());
    all(QPalette::Base, Theme::background());
    all(QPalette::AlternateBase, Theme::surface());
    all(QPalette::Text, Theme::textPrimary());
    all(QPalette::Button, Theme::surfaceRaised());
    all(QPalette::ButtonText, Theme::textPrimary());
    all(QPalette::BrightText, Qt::white);
    all(QPalette::Highlight, Theme::accent());
    all(QPalette::HighlightedText, Theme::background());
    all(QPalette::ToolTipBase, Theme::surfaceRaised());
    all(QPalette::ToolTipText, Theme::textPrimary());
    all(QPalette::PlaceholderText, Theme::textSecondary());
    all(QPalette::Link, Theme::accent());
    all(QPalette::LinkVisited, Theme::accent());
    // lighter(130) gives a colour 30 % brighter than the raised surface.
    all(QPalette::Light, Theme::surfaceRaised().lighter(130));
    all(QPalette::Midlight, Theme::surfaceRaised());
    all(QPalette::Mid, Theme::surface());
    all(QPalette::Dark, Theme::background());
    all(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, Theme::textSecondary());
    return pal;
}

void applyDarkTheme(QApplication& app) {
    // If the Fusion style cannot be created, the current style stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(darkPalette());
    app.setFont(Fonts::system(13));
}
