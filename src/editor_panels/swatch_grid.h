// SwatchGrid: a grid of painted swatches (gradient presets, wallpapers) with
// `columns` per row, 4 px apart, each rounded 4 and outlined — amber 2 px when it
// is the selected one, the border hairline otherwise. Paints what it is told;
// activated() comes from the user's click.
#pragma once

#include <functional>

#include <QWidget>

class HoverCursorAreas;

class SwatchGrid : public QWidget {
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter& painter, const QRectF& cell, int index)>;

    SwatchGrid(int count, int columns, double cellHeight, Painter paintCell, QWidget* parent = nullptr);

    int count() const { return count_; }
    // The outlined swatch, -1 (or any index outside the grid) for none; no signal.
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }

    QRectF cellRect(int index) const;
    int cellAt(const QPointF& position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int rows() const;
    void updateCursorAreas();

    int count_;
    int columns_;
    double cellHeight_;
    Painter paintCell_;
    int selected_ = -1;
    int pressed_ = -1;
    HoverCursorAreas* cursorAreas_ = nullptr;
};
