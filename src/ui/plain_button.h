// PlainButton: a button whose label is the whole button (a symbol, a text or
// both, on an optional rounded background), no focus, no system chrome, the
// pointing-hand pointer. clicked() comes from the user only.
//   auto* back = new PlainButton(tr("Library"));
//   back->setSymbol("chevron.left", 12);
//   back->setFont(Fonts::system(13, Fonts::Weight::Medium));
//   back->setForeground(Theme::textSecondary());
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QMarginsF>

class EaseAnimation;

class PlainButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Arrangement { SymbolLeading, SymbolAbove };

    explicit PlainButton(QWidget* parent = nullptr);
    explicit PlainButton(const QString& text, QWidget* parent = nullptr);

    // The symbol of the icon table drawn before (or above) the text; "" for none.
    void setSymbol(const QString& name, double pixelSize);
    QString symbol() const { return symbol_; }
    void setArrangement(Arrangement arrangement);
    void setSpacing(double spacing);  // between symbol and text (default 4)

    // Label colour, and while hovered (none: the same).
    void setForeground(const QColor& colour);
    void setHoverForeground(std::optional<QColor> colour);
    QColor foreground() const { return foreground_; }
    // Background of the whole button (transparent: none), and while hovered.
    void setBackground(const QColor& colour);
    void setHoverBackground(std::optional<QColor> colour);
    void setCornerRadius(double radius);
    void setBorder(const QColor& colour, double width = 1);
    // Space between the button's edge and its label (default none).
    void setPadding(const QMarginsF& padding);
    // A fixed size for the whole button (the label centred in it); empty: fit.
    void setFixedFrame(const QSizeF& size);

    bool isHovered() const { return hovered_; }
    // 0…1 following the hover with a 0.15 s ease-out (1 while hovered).
    double hoverProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Draws the symbol and text centred in `rect` (the padded content area), in
    // `colour`; subclasses may draw other labels.
    virtual void paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour);
    QSizeF labelSize() const;

private:
    void updateGeometryAndRepaint();

    QString symbol_;
    double symbolSize_ = 0;
    Arrangement arrangement_ = Arrangement::SymbolLeading;
    double spacing_ = 4;
    QColor foreground_;
    std::optional<QColor> hoverForeground_;
    QColor background_ = Qt::transparent;
    std::optional<QColor> hoverBackground_;
    double cornerRadius_ = 0;
    QColor borderColour_ = Qt::transparent;
    double borderWidth_ = 0;
    QMarginsF padding_;
    QSizeF fixedFrame_;
    bool hovered_ = false;
    EaseAnimation* hover_ = nullptr;
};
