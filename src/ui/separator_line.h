// SeparatorLine: the 1 px hairline in Theme::border between sections and along
// bars and panel edges; horizontal spans the width, vertical the height.
//   layout->addWidget(new SeparatorLine(Qt::Horizontal));
#pragma once

#include <QWidget>

class SeparatorLine : public QWidget {
    Q_OBJECT

public:
    explicit SeparatorLine(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
