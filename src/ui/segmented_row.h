// SegmentedRow: a row of choices of which one is highlighted in amber on amber at
// 12 %. Inset: options 4 px apart inside 2 px of padding on a raised fill,
// each rounded 4; Flush: options touching, no fill; both in a 6-radius outline,
// options sharing the width equally. Compact: options hugging their labels
// (10 px × 4 px padding) in a 5-radius outline, every label semibold, like a
// canvas-mode switch.
// setColumns(n) wraps the options into rows of n (4 px apart), as in the option
// grids of the inspector. setSelectedIndex is silent; activated() comes from the
// user's click.
//   auto* row = new SegmentedRow(SegmentedRow::Style::Inset);
//   row->setOptions({{"16:9"}, {"Auto"}});  row->setSelectedIndex(auto ? 1 : 0);
//   connect(row, &SegmentedRow::activated, this, [&](int i) { output.autoAspectRatio = i == 1; });
#pragma once

#include <vector>

#include <QString>
#include <QWidget>

class SegmentedRow : public QWidget {
    Q_OBJECT

public:
    enum class Style { Inset, Flush, Compact };

    struct Option {
        QString text;
        QString symbol;         // optional icon-table symbol before the text
        double symbolSize = 9;  // its box in pixels

        Option(QString text_, QString symbol_ = {}, double symbolSize_ = 9)
            : text(std::move(text_)), symbol(std::move(symbol_)), symbolSize(symbolSize_) {}
    };

    explicit SegmentedRow(Style style, QWidget* parent = nullptr);

    void setOptions(std::vector<Option> options);
    const std::vector<Option>& options() const { return options_; }
    // The text size of the labels in pixels (default 11).
    void setFontSize(double pixelSize);
    // Options per row (0, the default: all in one row). Rows are as far apart as
    // the options of a row; a short last row keeps the columns' width.
    void setColumns(int columns);
    int columns() const { return columns_; }
    // The highlighted option, -1 for none; no signal.
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    // Whether a click also highlights the clicked option (default true); off,
    // the owner sets the highlight from its model.
    void setSelectsOnClick(bool selects) { selectsOnClick_ = selects; }

    Style style() const { return style_; }
    QRectF optionRect(int index) const;
    // The font option `index`'s label is drawn in.
    QFont optionFont(int index) const { return labelFont(index == selected_); }
    int optionAt(const QPointF& position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user clicked option `index`.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont labelFont(bool selected) const;
    double optionHeight() const;
    double padding() const;
    double spacing() const;
    int columnCount() const;
    int rowCount() const;
    double radius() const;
    QSizeF labelSize(const Option& option, bool selected) const;

    Style style_;
    std::vector<Option> options_;
    double fontSize_ = 11;
    int selected_ = -1;
    int columns_ = 0;
    int pressed_ = -1;
    bool selectsOnClick_ = true;
};
