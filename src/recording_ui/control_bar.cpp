/*
 * Draws and wires the recording setup's control bar: microphone and camera device groups and a
 * Record button, inside a rounded, shadowed bar. DeviceToggle paints a round on/off button, and
 * DevicePicker is a frameless pop-up listing devices above its group. DeviceGroup joins a toggle,
 * a badge-like list button and a picker, and forwards their signals. ControlBar holds no data of
 * its own: the view-model signals it connects, and list-button clicks, call refresh, which pushes
 * on/off state, names, selection and open state into each group's present. Toggles and row choices
 * write to the view model, whose change signals then run refresh again.
 */
#include "recording_ui/control_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "recording/recording_view_model.h"
#include "recording_ui/marked_button.h"
#include "recording_ui/recording_view_geometry.h"
#include "ui/cursor_modifier.h"
#include "ui/drop_shadow.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

namespace {

// The shadow is shared by shadowMargin and paintEvent, so the room the layout reserves always
// matches the shadow that is painted.
const Shadow kBarShadow{QColor(0, 0, 0, 64), 12, QPointF(0, 4)};

}  // namespace

// Rounded up so the integer margin covers the shadow's whole fractional reach. The layout margins
// and the painted bar both use it, so changing kBarShadow moves them together.
int ControlBar::shadowMargin() { return static_cast<int>(std::ceil(DropShadow::reach(kBarShadow))); }

// ---- DeviceToggle ----

DeviceToggle::DeviceToggle(QString onSymbol, QString offSymbol, QWidget* parent)
    : QAbstractButton(parent), onSymbol_(std::move(onSymbol)), offSymbol_(std::move(offSymbol)) {
    // A click on the toggle does not take keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(44, 44);
    CursorModifier::apply(this, CursorModifier::pointingHand);
}

void DeviceToggle::setOn(bool on) {
    // An unchanged state skips the repaint, since refresh calls this on every view-model change.
    if (on_ == on) return;
    on_ = on;
    update();
}

void DeviceToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel border of the 43-pixel circle stays inside the 44-pixel
    // widget.
    const QRectF circle(0.5, 0.5, 43, 43);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_ ? Theme::surfaceRaised() : Theme::withOpacity(Theme::destructive(), 0.15));
    painter.drawEllipse(circle);
    // A 15×15 icon centred on the widget's middle at (22, 22).
    Icon::paint(painter, QRectF(22 - 7.5, 22 - 7.5, 15, 15), on_ ? onSymbol_ : offSymbol_,
                on_ ? Theme::textPrimary() : Theme::destructive());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(on_ ? Theme::border() : Theme::withOpacity(Theme::destructive(), 0.3), 1));
    painter.drawEllipse(circle);
}

// ---- DevicePicker ----

namespace {
constexpr double kPickerPadding = 6;
constexpr double kRowSpacing = 4;
constexpr double kPickerCornerRadius = 8;
// The arrow under the list, its tip on the middle of the group's top edge.
constexpr int kArrowHeight = 8;
constexpr double kArrowHalfWidth = 9;

// The 4 pixels above the title match the +4 offset that paintEvent uses for the title's rectangle.
double titleHeight() { return 4 + QFontMetricsF(Fonts::system(11, Fonts::Weight::Semibold)).height(); }
// Six pixels above and below a line at least 12 high.
double rowHeight() { return 6 + std::max(12.0, QFontMetricsF(Fonts::system(12, Fonts::Weight::Medium)).height()) + 6; }
}  // namespace

DevicePicker::DevicePicker(QString title, QString rowSymbol, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), title_(std::move(title)), rowSymbol_(std::move(rowSymbol)) {
    // Clear outside the outline where a compositor exists. resizeEvent's mask covers the case
    // without one.
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    CursorModifier::apply(this, CursorModifier::pointingHand);
}

QPainterPath DevicePicker::outline() const {
    // The box leaves out the kArrowHeight strip at the bottom, which holds the arrow.
    const QRectF box = QRectF(0, 0, width(), height() - kArrowHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kPickerCornerRadius, kPickerCornerRadius);
    const double middle = width() / 2.0;
    QPainterPath arrow;
    // The arrow's base starts one pixel inside the box, so the union overlaps and leaves no gap
    // between them.
    arrow.moveTo(middle - kArrowHalfWidth, box.bottom() - 1);
    arrow.lineTo(middle, height() - 0.5);
    arrow.lineTo(middle + kArrowHalfWidth, box.bottom() - 1);
    arrow.closeSubpath();
    // United so that drawPath strokes one outline around box and arrow, with no line across the
    // arrow's base.
    return path.united(arrow);
}

void DevicePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Without a compositing manager a translucent window is drawn black where it
    // is clear: the window is cut to the list's shape instead.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void DevicePicker::setDevices(const QStringList& names, int selectedIndex) {
    names_ = names;
    selected_ = selectedIndex;
    // The pop-up is sized to its device count and longest name. The resize runs resizeEvent, which
    // recomputes the mask.
    resize(sizeHint());
    update();
}

QRectF DevicePicker::rowRect(int index) const {
    // With title height T and row height R, row 2's top is 6 + T + 4 + 2·(R + 4).
    const double top = kPickerPadding + titleHeight() + kRowSpacing + index * (rowHeight() + kRowSpacing);
    return {kPickerPadding, top, width() - 2 * kPickerPadding, rowHeight()};
}

QSize DevicePicker::sizeHint() const {
    const QFontMetricsF metrics(Fonts::system(12, Fonts::Weight::Medium));
    double widest = 0;
    for (const QString& name : names_) widest = std::max(widest, metrics.horizontalAdvance(name));
    // The sum is padding on both sides, a 10 inset, a 10 icon, an 8 gap, the name, an 8 gap, a 9
    // check mark and a 10 inset, the spacing paintEvent uses. For a widest name of 150 this gives
    // 12 + 28 + 150 + 27 = 217; the width is never below 200.
    const double width = std::max(200.0, kPickerPadding * 2 + 10 + 10 + 8 + widest + 8 + 9 + 10);
    // Each row adds its height plus one spacing. The arrow's height is added as a whole number
    // after rounding up.
    const double height = kPickerPadding * 2 + titleHeight() + names_.size() * (rowHeight() + kRowSpacing);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)) + kArrowHeight};
}

void DevicePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::surface());
    painter.drawPath(outline());

    painter.setFont(Fonts::system(11, Fonts::Weight::Semibold));
    painter.setPen(Theme::textSecondary());
    // The title is indented 8 beyond the padding and sits 4 below it, the gap counted in
    // titleHeight.
    painter.drawText(
        QRectF(kPickerPadding + 8, kPickerPadding + 4, width() - 2 * kPickerPadding - 16, titleHeight() - 4),
        Qt::AlignLeft | Qt::AlignVCenter, title_);
    const QFont nameFont = Fonts::system(12, Fonts::Weight::Medium);
    for (int i = 0; i < names_.size(); ++i) {
        const QRectF row = rowRect(i);
        const bool selected = i == selected_;
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::withOpacity(Theme::accent(), 0.08));
            painter.drawRoundedRect(row, 5, 5);
        }
        const QRectF symbol(row.left() + 10, row.center().y() - 5, 10, 10);
        Icon::paint(painter, symbol, rowSymbol_, selected ? Theme::accent() : Theme::textSecondary());
        // Room for the check mark (9) and its gap (8) is kept only on the selected row, so that
        // name is cut earlier.
        const double checkWidth = selected ? 9 + 8 : 0;
        const QRectF text(symbol.right() + 8, row.top(), row.right() - 10 - checkWidth - symbol.right() - 8,
                          row.height());
        painter.setFont(nameFont);
        painter.setPen(Theme::textPrimary());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(names_[i], Qt::ElideRight, text.width()));
        if (selected)
            Icon::paint(painter, QRectF(row.right() - 10 - 9, row.center().y() - 4.5, 9, 9),
                        QStringLiteral("checkmark"), Theme::accent());
    }
}

void DevicePicker::mouseReleaseEvent(QMouseEvent* event) {
    // The hit test uses the same rowRect as painting. A release on the title, the padding or the
    // arrow does nothing. The mark moves at once, before the view model echoes the choice back,
    // and the pop-up stays open.
    for (int i = 0; i < names_.size(); ++i) {
        if (rowRect(i).contains(event->position())) {
            selected_ = i;
            update();
            emit rowChosen(i);
            return;
        }
    }
}

void DevicePicker::hideEvent(QHideEvent* event) {
    // Emitted on every hide: an outside click closing the pop-up, or present hiding it.
    // DeviceGroup forwards it as listClosed.
    QWidget::hideEvent(event);
    emit closed();
}

// ---- DeviceGroup ----

DeviceGroup::DeviceGroup(Texts texts, QWidget* parent) : QWidget(parent), texts_(std::move(texts)) {
    // The picker is a child of the group, but as a Qt::Popup it is its own window. placePicker
    // therefore positions it in global coordinates.
    toggle_ = new DeviceToggle(texts_.onSymbol, texts_.offSymbol, this);
    listButton_ = new PlainButton(this);
    listButton_->setSymbol(QStringLiteral("chevron.up"), 8);
    listButton_->setForeground(Theme::textSecondary());
    listButton_->setBackground(Theme::surfaceRaised());
    listButton_->setCornerRadius(10);
    listButton_->setBorder(Theme::border(), 1);
    listButton_->setFixedFrame(QSizeF(20, 20));
    listButton_->setFixedSize(20, 20);
    picker_ = new DevicePicker(texts_.listTitle, texts_.rowSymbol, this);
    connect(toggle_, &QAbstractButton::clicked, this, &DeviceGroup::toggled);
    connect(listButton_, &QAbstractButton::clicked, this, &DeviceGroup::listButtonClicked);
    connect(picker_, &DevicePicker::rowChosen, this, &DeviceGroup::rowChosen);
    connect(picker_, &DevicePicker::closed, this, &DeviceGroup::listClosed);
    // The 64-pixel width leaves room for the list badge beyond the 44-pixel toggle. The extra 2
    // pixels of height hold the toggle's downward shift.
    setFixedSize(64, 46);
}

void DeviceGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps an open pop-up attached to the group when the group changes size.
    if (picker_->isVisible()) placePicker();
    // The toggle, and the list button shifted up and left onto its upper right
    // as a badge.
    toggle_->move(0, 2);
    // The button lands at (36, 0), so its 20-pixel square covers the toggle's right 8 pixels.
    // raise puts it above the toggle, which was created first.
    listButton_->move(44 - 8, 2 + 12 - 14);
    listButton_->raise();
}

void DeviceGroup::placePicker() {
    // Centred on the group, the arrow's tip on the middle of its top edge.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    // For a 200-pixel-wide picker and an anchor at x 500, the left edge lands at 400. The picker's
    // bottom, the arrow's tip, sits at the anchor's y.
    picker_->move(anchor.x() - picker_->width() / 2, anchor.y() - picker_->height());
}

void DeviceGroup::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (picker_->isVisible()) placePicker();
}

void DeviceGroup::present(bool on, const QStringList& names, int selectedIndex, bool listOpen) {
    toggle_->setOn(on);
    setToolTip(on ? texts_.tooltipOn : texts_.tooltipOff);
    toggle_->setToolTip(toolTip());
    // A list exists only when the device is on and there is more than one device to choose from.
    const bool hasList = on && names.size() > 1;
    listButton_->setVisible(hasList);
    // 44 pixels without the badge, 64 with it.
    setFixedWidth(hasList ? 64 : 44);
    // Names are set even while the list stays hidden, so a later open shows current data.
    picker_->setDevices(names, selectedIndex);
    if (listOpen && hasList && isVisible()) {
        placePicker();
        // Shown only if hidden, so repeated refreshes do not show it again.
        if (!picker_->isVisible()) picker_->show();
    } else if (picker_->isVisible()) {
        // The hide emits closed, which clears the bar's flag through listClosed.
        picker_->hide();
    }
}

// ---- ControlBar ----

ControlBar::ControlBar(RecordingViewModel& viewModel, bool& showMicPicker, bool& showCameraPicker, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), showMicPicker_(showMicPicker), showCameraPicker_(showCameraPicker) {
    auto* row = new QHBoxLayout(this);
    const int margin = shadowMargin();
    // The shadow margin is added to the bar's own padding, so the widgets sit inside the painted
    // rectangle.
    row->setContentsMargins(margin + 16, margin + 12, margin + 16, margin + 12);
    row->setSpacing(16);
    // The fields are in Texts order: on, off and row symbols, list title, then the tooltip shown
    // while on and the one shown while off.
    microphone_ =
        new DeviceGroup({QStringLiteral("mic.fill"), QStringLiteral("mic.slash.fill"), QStringLiteral("mic.fill"),
                         tr("Microphone"), tr("Mute microphone"), tr("Unmute microphone")},
                        this);
    camera_ =
        new DeviceGroup({QStringLiteral("video.fill"), QStringLiteral("video.slash.fill"),
                         QStringLiteral("camera.fill"), tr("Camera"), tr("Turn off camera"), tr("Turn on camera")},
                        this);
    record_ = new MarkedButton(tr("Record"), MarkedButton::Mark::circle, Theme::destructive(), this);
    record_->setBackground(Theme::surfaceRaised());
    record_->setForeground(Theme::textPrimary());
    record_->setBorder(Theme::border(), 1);
    row->addWidget(microphone_, 0, Qt::AlignVCenter);
    row->addWidget(camera_, 0, Qt::AlignVCenter);
    row->addWidget(record_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(microphone_, &DeviceGroup::toggled, this,
            [this] { viewModel_.setAudioEnabled(!viewModel_.isAudioEnabled()); });
    connect(camera_, &DeviceGroup::toggled, this,
            [this] { viewModel_.setCameraEnabled(!viewModel_.isCameraEnabled()); });
    connect(microphone_, &DeviceGroup::listButtonClicked, this, [this] {
        // Opening one list closes the other, so at most one pop-up is open.
        showMicPicker_ = !showMicPicker_;
        showCameraPicker_ = false;
        refresh();
    });
    connect(camera_, &DeviceGroup::listButtonClicked, this, [this] {
        showCameraPicker_ = !showCameraPicker_;
        showMicPicker_ = false;
        refresh();
    });
    // The choice goes to the view model; its selectedMicrophoneIndexChanged signal then runs
    // refresh.
    connect(microphone_, &DeviceGroup::rowChosen, this, [this](int i) { viewModel_.setSelectedMicrophoneIndex(i); });
    connect(camera_, &DeviceGroup::rowChosen, this, [this](int i) { viewModel_.setSelectedCameraIndex(i); });
    // Clears the flag without calling refresh, since the pop-up has already hidden itself.
    connect(microphone_, &DeviceGroup::listClosed, this, [this] { showMicPicker_ = false; });
    connect(camera_, &DeviceGroup::listClosed, this, [this] { showCameraPicker_ = false; });
    connect(record_, &QAbstractButton::clicked, this, &ControlBar::recordClicked);

    // The signals share one member-pointer type, so one initializer list can hold them.
    for (auto signal : {&RecordingViewModel::isAudioEnabledChanged, &RecordingViewModel::isCameraEnabledChanged,
                        &RecordingViewModel::isCameraAvailableChanged, &RecordingViewModel::isCountingDownChanged,
                        &RecordingViewModel::isStartingChanged, &RecordingViewModel::isStoppingChanged}) {
        connect(&viewModel_, signal, this, &ControlBar::refresh);
    }
    for (auto signal : {&RecordingViewModel::availableMicrophonesChanged, &RecordingViewModel::availableCamerasChanged,
                        &RecordingViewModel::availableDisplaysChanged, &RecordingViewModel::availableWindowsChanged}) {
        connect(&viewModel_, signal, this, &ControlBar::refresh);
    }
    connect(&viewModel_, &RecordingViewModel::selectedMicrophoneIndexChanged, this, &ControlBar::refresh);
    connect(&viewModel_, &RecordingViewModel::selectedCameraIndexChanged, this, &ControlBar::refresh);
    connect(&viewModel_, &RecordingViewModel::captureModeChanged, this, &ControlBar::refresh);
    refresh();
}

void ControlBar::refresh() {
    QStringList microphones;
    for (const auto& device : viewModel_.availableMicrophones())
        microphones << QString::fromStdString(device.description);
    QStringList cameras;
    for (const auto& device : viewModel_.availableCameras()) cameras << QString::fromStdString(device.name);
    // Clearing the screen's flag means a list that cannot be shown will not reopen by itself when
    // the conditions return.
    if (!viewModel_.isAudioEnabled() || microphones.size() <= 1) showMicPicker_ = false;
    if (!viewModel_.isCameraEnabled() || cameras.size() <= 1 || !viewModel_.isCameraAvailable())
        showCameraPicker_ = false;
    microphone_->present(viewModel_.isAudioEnabled(), microphones, viewModel_.selectedMicrophoneIndex(),
                         showMicPicker_);
    // The camera group is updated even while hidden, so it is current when a camera appears.
    camera_->setVisible(viewModel_.isCameraAvailable());
    camera_->present(viewModel_.isCameraEnabled(), cameras, viewModel_.selectedCameraIndex(), showCameraPicker_);
    record_->setEnabled(RecordingGeometry::isRecordEnabled(viewModel_));
    // The bar has a fixed size policy, so it is resized to fit groups that change between 44 and
    // 64 pixels and a camera group that appears or disappears.
    adjustSize();
}

QSize ControlBar::sizeHint() const { return QWidget::sizeHint(); }

void ControlBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int margin = shadowMargin();
    // The bar is inset by the shadow margin on every side, plus half a pixel for a sharp 1-pixel
    // border.
    const QRectF bar = QRectF(rect()).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5);
    // The shadow is painted first, under the bar, whose fill is 85% opaque.
    DropShadow::paint(painter, bar, 14, kBarShadow);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::withOpacity(Theme::surface(), 0.85));
    painter.drawRoundedRect(bar, 14, 14);
}
