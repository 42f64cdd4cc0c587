// "Starting in N...": a change of N rolls the old number up and out and the new
// one up and in, fading (ease-in-out, 0.3 s); the words stand still.
// Part of CountdownContent; main thread.
#pragma once

#include <QString>
#include <QWidget>

class EaseAnimation;

class CountdownHeadline : public QWidget {
    Q_OBJECT
public:
    explicit CountdownHeadline(QWidget* parent = nullptr);
    // Shows `number`, rolling from the one before when `animated`.
    void setNumber(int number, bool animated = true);
    int number() const { return number_; }
    QString text() const;
    // 0 when the number has just changed … 1 once the new one stands alone.
    double numberTransition() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_ = 0;
    int previous_ = 0;
    EaseAnimation* roll_;
};
