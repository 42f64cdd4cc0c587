/*
 * Implements the inspector helpers: each creates one widget or layout in the sidebar's fonts and
 * colours and returns it. switchRow and captioned reparent the widgets passed in into a new row or
 * box, so callers may create those widgets without a parent. Every control layout is built with
 * column.
 */
#include "editor_panels/inspector_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/slider_row.h"
#include "ui/switch_toggle.h"
#include "ui/theme.h"

namespace inspector {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    return makeLabel(text, Fonts::tracked(Fonts::monospaced(11, Fonts::Weight::Bold), 1), Theme::textSecondary(),
                     parent);
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    return makeLabel(text, Fonts::system(11, Fonts::Weight::Semibold), Theme::textSecondary(), parent);
}

QLabel* valueLabel(QWidget* parent) {
    return makeLabel(QString(), Fonts::monospaced(11, Fonts::Weight::Medium), Theme::textPrimary(), parent);
}

QWidget* switchRow(QLabel* title, SwitchToggle* toggle, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Reparenting ties the title and switch to the row, so a title created with a null parent is
    // owned and deleted with it.
    title->setParent(row);
    toggle->setParent(row);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(toggle);
    return row;
}

SliderRow* sliderRow(const QString& caption, const char* format, double low, double high, double step, QWidget* parent,
                     double displayFactor) {
    auto* row = new SliderRow(caption, format, low, high, step, parent);
    // The factor changes only the shown text: 0.05 with factor 100 and "%.0f%%" reads "5%".
    row->setDisplayFactor(displayFactor);
    row->setFocusPolicy(Qt::NoFocus);
    return row;
}

SegmentedRow* optionRow(SegmentedRow::Style style, std::vector<SegmentedRow::Option> options, double fontSize,
                        QWidget* parent, int columns) {
    auto* row = new SegmentedRow(style, parent);
    row->setFontSize(fontSize);
    // Zero columns puts all options on one row.
    row->setColumns(columns);
    row->setOptions(std::move(options));
    // The highlight follows the model: a click writes, the sync that follows shows it.
    row->setSelectsOnClick(false);
    return row;
}

QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = column(6, box);
    layout->addWidget(captionLabel(caption, box));
    // The control moves into the box and is deleted with it.
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

QVBoxLayout* column(int spacing, QWidget* owner) {
    // Without an owner the layout belongs to nothing until the caller adds it to a layout or
    // widget.
    auto* layout = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace inspector
