/*
 * Builds the camera section: a header with an enable switch, a "No camera recorded" note, and a
 * controls panel with the position grid, four sliders and a shadow switch. Whether the switch or
 * the note shows is fixed at construction by hasCameraRecording; the controls panel also follows
 * the stored enabled flag on each refresh. Every control's signal goes through write, which copies
 * the bound settings, changes one field, stores the copy and calls refresh, so all controls then
 * show the stored values again. The constructor ends with refresh, so the controls start from the
 * stored settings.
 */
#include "editor_panels/camera_section_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "editor_panels/inspector_controls.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/slider_row.h"
#include "ui/switch_toggle.h"
#include "ui/theme.h"

using namespace inspector;

namespace {

// The "video.slash" symbol at 11 px.
class NoteSymbol : public QWidget {
public:
    explicit NoteSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(13, 13); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 11 px symbol sits 1 px in from each edge of the 13 px square.
        Icon::paint(p, QRectF(1, 1, 11, 11), QStringLiteral("video.slash"),
                    Theme::withOpacity(Theme::textSecondary(), 0.6));
    }
};

}  // namespace

CameraSectionView::CameraSectionView(SettingsBinding<CameraSettings> settings, bool hasCameraRecording, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), hasCameraRecording_(hasCameraRecording) {
    auto* layout = column(12, this);

    enabled_ = new SwitchToggle;
    // Toggling writes enabled; the refresh inside write then shows or hides the controls panel.
    connect(enabled_, &SwitchToggle::toggled, this,
            [this](bool on) { write([on](CameraSettings& s) { s.enabled = on; }); });
    QWidget* header = switchRow(sectionTitle(tr("CAMERA"), nullptr), enabled_, this);
    // Without a camera recording the switch is hidden and the note below takes its place.
    enabled_->setVisible(hasCameraRecording_);
    layout->addWidget(header);

    note_ = new QWidget(this);
    {
        auto* row = new QHBoxLayout(note_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new NoteSymbol(note_));
        row->addWidget(makeLabel(tr("No camera recorded"), Fonts::system(11, Fonts::Weight::Medium),
                                 Theme::withOpacity(Theme::textSecondary(), 0.6), note_));
        row->addStretch(1);
    }
    note_->setVisible(!hasCameraRecording_);
    layout->addWidget(note_);

    // The six control rows, 12 px apart like the section's own children.
    controls_ = new QWidget(this);
    auto* rows = column(12, controls_);
    std::vector<SegmentedRow::Option> positions;
    // Option i of the grid is entry i of kCameraPositions; the activated handler and refresh both
    // index the same table, so they stay in step.
    for (const auto& [position, label] : kCameraPositions)
        positions.emplace_back(QString::fromUtf8(label.data(), int(label.size())));
    // Two options per row.
    position_ = optionRow(SegmentedRow::Style::Inset, std::move(positions), 10, controls_, 2);
    connect(position_, &SegmentedRow::activated, this, [this](int index) {
        const CameraPosition position = kCameraPositions[size_t(index)].first;
        write([position](CameraSettings& s) { s.position = position; });
    });
    rows->addWidget(captioned(tr("Position"), position_, controls_));

    // Continuous: every pixel of the track is its own radius.
    cornerRadius_ = sliderRow(tr("Corner Radius"), "", 0, 420, 0, controls_);
    connect(cornerRadius_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](CameraSettings& s) { s.cornerRadius = v; }); });
    rows->addWidget(cornerRadius_);
    // Size is stored as a fraction from 0.1 to 0.4 in steps of 0.02.
    size_ = sliderRow(tr("Size"), "", 0.1, 0.4, 0.02, controls_);
    connect(size_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](CameraSettings& s) { s.sizeFraction = v; }); });
    rows->addWidget(size_);
    // Margin is stored as a fraction but shown times 100: a stored 0.05 reads "5%".
    margin_ = sliderRow(tr("Margin"), "%.0f%%", 0.01, 0.1, 0.01, controls_, 100);
    connect(margin_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](CameraSettings& s) { s.marginFraction = v; }); });
    rows->addWidget(margin_);
    border_ = sliderRow(tr("Border"), "%.0fpx", 0, 8, 1, controls_);
    connect(border_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](CameraSettings& s) { s.borderWidth = v; }); });
    rows->addWidget(border_);
    shadow_ = new SwitchToggle;
    connect(shadow_, &SwitchToggle::toggled, this,
            [this](bool on) { write([on](CameraSettings& s) { s.shadowEnabled = on; }); });
    rows->addWidget(switchRow(captionLabel(tr("Shadow"), nullptr), shadow_, controls_));
    layout->addWidget(controls_);

    refresh();
}

void CameraSectionView::write(const std::function<void(CameraSettings&)>& edit) {
    // Without both a getter and a setter, edits are dropped and the controls are not refreshed.
    if (!settings_.get || !settings_.set) return;
    CameraSettings settings = settings_.get();
    edit(settings);
    settings_.set(settings);
    // Refreshing after the set makes every control show what the binding now returns.
    refresh();
}

void CameraSectionView::refresh() {
    // Without a getter, the controls show a default CameraSettings.
    const CameraSettings s = settings_.get ? settings_.get() : CameraSettings{};
    enabled_->setChecked(s.enabled);
    // The rows show only when a recording exists and the bubble is enabled.
    controls_->setVisible(hasCameraRecording_ && s.enabled);
    // The index stays -1 when the stored position matches no table entry.
    int position = -1;
    for (int i = 0; i < int(kCameraPositions.size()); ++i)
        if (kCameraPositions[size_t(i)].first == s.position) position = i;
    position_->setSelectedIndex(position);
    cornerRadius_->setValue(s.cornerRadius);
    size_->setValue(s.sizeFraction);
    margin_->setValue(s.marginFraction);
    border_->setValue(s.borderWidth);
    shadow_->setChecked(s.shadowEnabled);
}
