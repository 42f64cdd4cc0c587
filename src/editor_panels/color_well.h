// ColorWell: the 30-px colour button of the Custom background. It shows a stored
// colour opaque; a click opens a colour dialog (no alpha) that reports every pick
// as sRGB while it is open. The dialog belongs to the well: it closes with it and
// reports nothing afterwards; it also closes when the well is hidden (another
// background style or another tab).
#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "model/codable_color.h"

#include <QColorDialog>

class ColorWell : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 30;
    static constexpr int kHeight = 22;

    explicit ColorWell(QWidget* parent = nullptr);
    ~ColorWell() override;

    // The colour shown (its alpha is not shown); no signal.
    void setColor(const CodableColor& color);
    const CodableColor& color() const { return color_; }

    // Opens the dialog on the shown colour (what a click does).
    void openDialog();
    // Closes and drops the dialog; nothing it does afterwards reaches the well.
    void closeDialog();
    QColorDialog* dialog() const { return dialog_; }

    // A picked colour as stored: converted to sRGB, components clamped to 0…1,
    // alpha 1; none for an invalid colour.
    static std::optional<CodableColor> storedColor(const QColor& picked);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    // The user picked `color` in the dialog (already as storedColor gives it).
    void colorPicked(const CodableColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The dialog closes when its row goes away (another style, another tab).
    void hideEvent(QHideEvent* event) override;

private:
    CodableColor color_;
    QPointer<QColorDialog> dialog_;
};
