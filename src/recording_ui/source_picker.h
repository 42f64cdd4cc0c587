// SourcePicker: the recording screen's Display / Window tabs and the sources of
// the chosen kind as cards with thumbnails (a row of display cards, or a
// scrolling grid of window cards with a fade at its bottom). It keeps no state:
// it shows the RecordingViewModel's source lists, thumbnails and selection and
// writes its capture mode and selected indices. A child of RecordingView; main
// thread only.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <vector>

#include "recording/recording_sources.h"

class QScrollArea;
class QStackedWidget;
class RecordingViewModel;
class Spinner;

// One source: a thumbnail box over an info area, highlighted when selected.
class SourceCard : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { display, window };
    SourceCard(Kind kind, int index, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setThumbnail(const QImage& image);  // null: the spinner
    bool hasThumbnail() const { return !thumbnail_.isNull(); }
    // Display: "Display N" and "W×H"; window: application name and title.
    void setTexts(const QString& primary, const QString& secondary);
    QString primaryText() const { return primary_; }
    QString secondaryText() const { return secondary_; }
    int index() const { return index_; }
    // The thumbnail box's height for a card `width` wide.
    double thumbnailHeight(double width) const;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double infoHeight() const;

    Kind kind_;
    int index_;
    bool selected_ = false;
    QImage thumbnail_;
    QString primary_;
    QString secondary_;
    Spinner* spinner_;
};

// The two tabs, one per capture mode.
class CaptureModeTabs : public QWidget {
    Q_OBJECT
public:
    explicit CaptureModeTabs(RecordingViewModel& viewModel, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The tab's rectangle (for tests and hover areas).
    QRectF tabRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RecordingViewModel& viewModel_;
};

class SourcePicker : public QWidget {
    Q_OBJECT
public:
    explicit SourcePicker(RecordingViewModel& viewModel, QWidget* parent = nullptr);

    CaptureModeTabs* tabs() const { return tabs_; }
    const std::vector<SourceCard*>& displayCards() const { return displayCards_; }
    const std::vector<SourceCard*>& windowCards() const { return windowCards_; }
    bool isShowingWindows() const;

signals:
    // The display row keeps its cards' height; the window grid takes what is left.
    void areaChanged(CaptureMode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showArea(CaptureMode mode);
    void rebuildDisplays();
    void rebuildWindows();
    void updateSelection();
    void updateThumbnails();
    void layoutDisplays();
    void layoutWindows();

    RecordingViewModel& viewModel_;
    CaptureModeTabs* tabs_;
    QStackedWidget* areas_;
    QWidget* displayRow_;
    QScrollArea* windowScroll_;
    QWidget* windowGrid_;
    QWidget* fade_;
    std::vector<SourceCard*> displayCards_;
    std::vector<SourceCard*> windowCards_;
};
