// ExportOverlayView: the floating card that reports an export over the editor's
// canvas: "Exporting" with percentage, time left, a progress bar and Cancel; then
// "Export Complete" with the file name and a reveal button, or "Export Failed"
// with the whole message (the card grows to hold it, within the widget it lies
// in), each with Dismiss. A pure view of the ExportViewModel: it
// paints its state and forwards Cancel, Dismiss and reveal. The widget is the card
// plus room for its shadow; the editor places it by cardRect(). Clicks and moves
// on that room are not the card's: they go on to the widget the card lies in.
#pragma once

#include <array>
#include <optional>

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QPointer>
#include <QWidget>

class EaseAnimation;
class ExportViewModel;
class SpringAnimation;
class ValueAnimation;

class ExportOverlayView : public QWidget {
    Q_OBJECT
public:
    enum class Content { none, exporting, complete, failed };
    enum class Button { cancel, reveal, dismiss };

    // The card's width; a failure message too long for the height there is widens it.
    static constexpr double kCardWidth = 260;
    // Room for the two shadows around the card (blur 20, offset 8 down).
    static constexpr double kShadowMargin = 24;
    static constexpr double kShadowMarginBottom = 32;

    explicit ExportOverlayView(ExportViewModel* viewModel, QWidget* parent = nullptr);

    // Visible while exporting, or while a file or an error is recorded.
    bool isCardVisible() const;
    Content content() const;
    bool isHovering() const { return isHovering_; }
    // The card in the widget's coordinates, and each present button's rectangle.
    QRectF cardRect() const;
    std::optional<QRectF> buttonRect(Button button) const;
    // The failure message as the card shows it: its lines, in messageFont, and
    // where each is drawn in the widget.
    struct TextLine {
        QString text;
        QRectF rect;
    };
    QList<TextLine> messageLines() const;
    static QFont messageFont();
    // 0 hidden … 1 shown (the presence spring).
    double presence() const;
    // A button's opacity: 1, or 0.7 while pressed (reached with an ease-out of
    // 0.08 s; the reveal button's with its press spring, which also scales it).
    double buttonOpacity(Button button) const;

    // "37%": progress × 100 cut towards zero.
    static QString percentText(double progress);
    // "~45s left", "~2m 5s left"; none for no estimate or one of 1 s or less.
    static std::optional<QString> timeRemainingText(std::optional<double> estimate);

    QSize sizeHint() const override;

signals:
    // The card's size changed, with its state or with the widget it lies in (the
    // editor re-places the widget).
    void cardGeometryChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where everything of one content goes, in widget coordinates.
    struct Layout {
        double cardHeight = 0;
        QRectF card;
        QRectF icon;        // complete, failed
        QRectF title;       // exporting: the header row; complete, failed: the title
        QRectF timeLeft;    // exporting: the estimate, left of the percentage
        QRectF track;       // exporting: the progress bar
        QRectF detail;      // complete: the file's name
        QStringList lines;  // failed: the message's lines
        QList<QRectF> lineRects;
        bool cut = false;  // failed: the message's end did not fit
        std::optional<QRectF> cancel;
        std::optional<QRectF> reveal;
        std::optional<QRectF> dismiss;
    };
    // The layout for the widget the card lies in (see layoutFor in the source).
    Layout layoutFor(Content content) const;
    // The layout at a card width, the failure message in at most `maxLines`.
    Layout layoutAt(Content content, double cardWidth, int maxLines) const;
    void modelChanged();
    void paintCard(QPainter& painter, Content content, const Layout& layout);
    void paintCardSurface(QPainter& painter, const QRectF& card) const;
    void paintExporting(QPainter& painter, const Layout& layout) const;
    void paintComplete(QPainter& painter, const Layout& layout) const;
    void paintFailed(QPainter& painter, const Layout& layout) const;
    void paintTextButton(QPainter& painter, Button button, const QRectF& rect, const QString& text, const QFont& font,
                         const QColor& foreground) const;
    void paintRevealButton(QPainter& painter, const QRectF& rect) const;
    std::optional<Button> buttonAt(const QPointF& position) const;
    void setHoveredButton(std::optional<Button> button);
    void updateCursor(const QPointF& position);
    void activate(Button button);

    QPointer<ExportViewModel> viewModel_;
    bool isHovering_ = false;
    std::optional<Button> hoveredButton_;
    std::optional<Button> pressedButton_;
    // The content shown last while visible, kept for the removal animation.
    Content shownContent_ = Content::none;
    bool wasVisible_ = false;
    SpringAnimation* presence_ = nullptr;
    EaseAnimation* outlineHover_ = nullptr;
    std::array<EaseAnimation*, 3> buttonHover_{};
    SpringAnimation* revealPress_ = nullptr;
    // 0 released … 1 pressed, per button (the reveal button's is revealPress_).
    std::array<ValueAnimation*, 3> press_{};
};
