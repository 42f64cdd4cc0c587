// TransportBar: the 40 px strip under the editor's canvas. Centred: step back,
// play or pause, step forward and the time display; at the right: the cut
// controls, "Keyframe" and "Export" (see placeTransportBarGroups for a narrow
// bar). It shows a TransportState and reports what the user asks for; the editor
// screen connects the requests to its view models. It places its groups again
// whenever their sizes may have changed: a resize, a new state, a font, style or
// screen change, a control's new size.
#pragma once

#include <QWidget>

#include "editor/cut_marking_button.h"
#include "model/trim_state.h"

class PlainButton;
class QLabel;
class QHBoxLayout;

struct TransportState {
    double currentTime = 0;
    double duration = 0;
    double effectiveDuration = 0;  // what the trims and cuts keep
    bool isPlaying = false;
    bool isMarkingCut = false;
    TrimState trimState;
    bool operator==(const TransportState&) const = default;
};

// Frame steps of 1/60 s: back never below 0, forward never past the duration.
double stepBackwardTarget(double currentTime);
double stepForwardTarget(double currentTime, double duration);

// Where the bar's groups go in a bar `barWidth` wide: the action group keeps to
// the right edge; the transport group is centred, or moved left of the action
// group where the two would meet; where even then there is no room, the actions go
// compact (the action group `compactActionsWidth` wide): "Keyframe" and "Export"
// show their symbols alone, and so does the marking cut button where its "End Cut"
// has no room beside them (the bar asks a second time, with the compact widths
// with and without that text).
struct TransportBarPlacement {
    static constexpr int kEdgeMargin = 16;  // at both ends of the bar
    static constexpr int kGroupGap = 12;    // the least room between the groups

    int transportX = 0;
    bool isCompact = false;
    bool operator==(const TransportBarPlacement&) const = default;
};
TransportBarPlacement placeTransportBarGroups(int barWidth, int transportWidth, int actionsWidth,
                                              int compactActionsWidth);

class TransportBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    // The narrowest the editor screen makes the bar: its window at the minimum
    // width, less the sidebar (app/editor_view.cpp checks it).
    static constexpr int kNarrowestWidth = 500;
    static constexpr double kFrameStep = 1.0 / 60.0;

    explicit TransportBar(QWidget* parent = nullptr);

    void setState(const TransportState& state);
    const TransportState& state() const { return state_; }

    // The shown texts and controls (tests read what a person would see).
    QString currentText() const;
    QString totalText() const;
    bool isTotalAccented() const;
    PlainButton* playButton() const { return play_; }
    PlainButton* stepBackButton() const { return stepBack_; }
    PlainButton* stepForwardButton() const { return stepForward_; }
    CutMarkingButton* cutButton() const { return cut_; }
    PlainButton* cancelCutButton() const { return cancelCut_; }
    PlainButton* resetButton() const { return reset_; }
    PlainButton* keyframeButton() const { return keyframe_; }
    PlainButton* exportButton() const { return export_; }

signals:
    void seekRequested(double seconds);
    void togglePlaybackRequested();
    void toggleCutMarkingRequested();
    void cancelCutMarkingRequested();
    void resetTrimRequested();
    void addKeyframeRequested();
    void exportRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    void placeGroups();
    // Measures "Keyframe" and "Export" again where their fonts changed since.
    void measureLabelledActions();
    // The action group's width: Keyframe and Export full or compact, the cut button
    // with its text or without at the marking look `cutLook` (0…1).
    int actionsWidth(bool compact, bool isCutCompact, double cutLook) const;
    void setCompactActions(bool compact, bool isCutCompact);
    void showCutToolTip();

    TransportState state_;
    QWidget* transport_ = nullptr;
    QWidget* actions_ = nullptr;
    PlainButton* stepBack_ = nullptr;
    PlainButton* play_ = nullptr;
    PlainButton* stepForward_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* separator_ = nullptr;
    QLabel* total_ = nullptr;
    CutMarkingButton* cut_ = nullptr;
    PlainButton* cancelCut_ = nullptr;
    PlainButton* reset_ = nullptr;
    PlainButton* keyframe_ = nullptr;
    PlainButton* export_ = nullptr;
    // "Keyframe" and "Export": the text, and the widths with it and with the symbol
    // alone in the font (at the screen's resolution) the button had when measured.
    struct LabelledAction {
        QString text;
        QFont font;
        int dpi = 0;
        int full = 0;
        int compact = 0;
    };
    LabelledAction keyframeAction_;
    LabelledAction exportAction_;
    bool isCompact_ = false;
    bool isCutCompact_ = false;
};
