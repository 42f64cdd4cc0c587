// TopBar: the 44 px bar across the top of a screen: surface fill, a 1 px border
// line along its bottom, 16 px padding at both ends, an optional title (13 px
// semibold) at the leading end, widgets added at either end.
//   auto* bar = new TopBar;  bar->setTitle(tr("Settings"));
//   bar->addTrailing(closeButton);
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

class TopBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr int kPadding = 16;

    explicit TopBar(QWidget* parent = nullptr);

    // The title at the leading end, before any leading widgets; "" hides it.
    void setTitle(const QString& title);
    QString title() const;
    QLabel* titleLabel() const { return title_; }

    // Widgets after the title at the leading end, left to right.
    void addLeading(QWidget* widget);
    // Widgets at the trailing end, left to right (default spacing 10).
    void addTrailing(QWidget* widget);
    // A widget centred in the bar.
    void setCentre(QWidget* widget);
    void setLeadingSpacing(int spacing);
    void setTrailingSpacing(int spacing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QHBoxLayout* leading_;
    QHBoxLayout* centre_;
    QHBoxLayout* trailing_;
};
