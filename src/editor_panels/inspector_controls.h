// The inspector's control patterns as thin helpers over the kit: section titles,
// captions, value texts, switch rows, slider rows and captioned option rows, each
// in the sidebar's fonts and colours and without keyboard focus (Space belongs to
// playback). The Style and Zoom tabs and their sections are built from these.
#pragma once

#include <QString>
#include <vector>

#include "ui/segmented_row.h"

class QBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;
class SliderRow;
class SwitchToggle;

namespace inspector {

// "CURSOR", "AUTO ZOOM": 11 px bold monospaced, secondary, tracked 1 px.
QLabel* sectionTitle(const QString& text, QWidget* parent);
// The name of a control: 11 px semibold, secondary.
QLabel* captionLabel(const QString& text, QWidget* parent);
// A value beside a caption: 11 px medium monospaced, primary.
QLabel* valueLabel(QWidget* parent);

// A row of `title`, a flexible space and a switch in its 40-px frame.
QWidget* switchRow(QLabel* title, SwitchToggle* toggle, QWidget* parent);

// A caption with the value text over a stepped slider (6 px apart). The value text
// is `format` of the value times `displayFactor`.
SliderRow* sliderRow(const QString& caption, const char* format, double low, double high, double step, QWidget* parent,
                     double displayFactor = 1);

// A segmented row of `options` in `style` (labels `fontSize` px) with `columns`
// per row (0: all in one row).
SegmentedRow* optionRow(SegmentedRow::Style style, std::vector<SegmentedRow::Option> options, double fontSize,
                        QWidget* parent, int columns = 0);
// `caption` over `control`, 6 px apart, in one widget.
QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent);

// A vertical layout with no margins and the given spacing.
QVBoxLayout* column(int spacing, QWidget* owner = nullptr);

}  // namespace inspector
