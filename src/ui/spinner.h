// Spinner: the kit's indeterminate progress indicator, `diameter` px, in the
// secondary text colour. Two looks:
//   spokes: eight spokes, each fainter behind the leading one, stepping every 80 ms
//           while shown (still while animations are off): the recording screen's;
//   arc:    a three-quarter arc turning once a second: the inspector's auto-zoom run.
//   auto* spinner = new Spinner(Spinner::Look::spokes, 20, this);
#pragma once

#include <QTimer>
#include <QWidget>

class Spinner : public QWidget {
    Q_OBJECT
public:
    enum class Look { spokes, arc };
    Spinner(Look look, double diameter, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintSpokes(QPainter& painter) const;
    void paintArc(QPainter& painter) const;

    Look look_;
    double diameter_;
    int phase_ = 0;  // spokes: the leading one, 0…7; arc: degrees turned, 0…359
    QTimer timer_;
};
