// PermissionView: shown when the screen cannot be captured (no X display to grab).
// It explains why and offers "Open Setup Guide" (AppViewModel::
// requestScreenRecordingPermission: probes again, else opens the README's section) and
// "Check Again" (AppViewModel::checkPermission). It never changes the mode itself.
#pragma once

#include <vector>

#include <QWidget>

class AppViewModel;
class PlainButton;
class CentredParagraphs;

class PermissionView : public QWidget {
    Q_OBJECT

public:
    static QString explanationText();

    explicit PermissionView(AppViewModel* appViewModel, QWidget* parent = nullptr);

    PlainButton* openSetupGuideButton() const { return openButton_; }
    PlainButton* checkAgainButton() const { return checkButton_; }
    QWidget* explanation() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppViewModel* appViewModel_;
    PlainButton* openButton_;
    PlainButton* checkButton_;
    CentredParagraphs* explanation_;
};

// Lines of text centred one under the other, wrapped within a maximum width, with a
// fixed gap between lines.
class CentredParagraphs : public QWidget {
    Q_OBJECT

public:
    CentredParagraphs(QString text, QFont font, QColor colour, double maxWidth, double lineSpacing,
                      QWidget* parent = nullptr);

    QString text() const { return text_; }
    // The rectangles of the laid-out lines at the widget's width.
    std::vector<QRectF> lineRects() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QString text;
        QRectF rect;
    };
    std::vector<Line> layout(double width) const;

    QString text_;
    QFont font_;
    QColor colour_;
    double maxWidth_;
    double lineSpacing_;
};
