// AutoZoomProgressView: the small progress display of an automatic zoom run,
// shown by the inspector's auto-zoom section while a run is under way. Before the
// first report it shows a spinner and "Starting analysis..."; afterwards the
// phase's caption, an amber progress bar and the percentage. Paints what its
// AutoZoomViewModel holds and redraws on every change of it.
#pragma once

#include <QPointer>
#include <QWidget>

class AutoZoomViewModel;
class ProgressBar;
class QLabel;
class QStackedLayout;

class AutoZoomProgressView : public QWidget {
    Q_OBJECT
public:
    explicit AutoZoomProgressView(AutoZoomViewModel* viewModel, QWidget* parent = nullptr);

    AutoZoomViewModel* viewModel() const { return viewModel_; }

    // What the view shows now (for tests and accessibility).
    QString captionText() const;
    QString percentText() const;
    bool showsSpinner() const;
    double barValue() const;  // 0…1

    QSize sizeHint() const override;

private:
    void refresh();

    QPointer<AutoZoomViewModel> viewModel_;
    QStackedLayout* stack_ = nullptr;
    QWidget* startingRow_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* startingLabel_ = nullptr;
    QLabel* caption_ = nullptr;
    ProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
};
