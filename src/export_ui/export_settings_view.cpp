/*
 * Builds the export tab's resolution and frame-rate sections. Each is a caption, a segmented row
 * of presets followed by "Custom", and a row of text fields that is visible only in custom mode.
 * Row clicks and field edits go through the select, enable and commit methods. Each reads the
 * current OutputSettings through the getter, changes one part and hands the whole value to the
 * setter. It then calls refresh, which re-highlights both rows from the stored settings and pushes
 * the panel's stored texts back into the fields. Width and height commit only while their own
 * field is being edited.
 */
#include "export_ui/export_settings_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "export_ui/export_view_model.h"
#include "export_ui/focus_tracking_text_field.h"
#include "ui/cursor_modifier.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/segmented_row.h"
#include "ui/theme.h"

namespace {

// The rounded, outlined well behind one text field (the field itself draws no background).
class FieldWell : public QWidget {
public:
    // The 4 px side margins keep the text inside the drawn outline. The fixed 22 px height matches
    // LinkSymbol, and the expanding width lets the two wells share the row equally.
    FieldWell(FocusTrackingTextField* field, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(field);
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insetting by half a pixel puts the 1 px pen on pixel centres, so the outline stays sharp
        // and is not clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::border(), 1));
        painter.setBrush(Theme::background());
        painter.drawRoundedRect(r, 4, 4);
    }
};

// The "link" symbol between the width and height fields, centred in 20 px.
class LinkSymbol : public QWidget {
public:
    explicit LinkSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(20, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 8×8 icon sits at (6, 7), which centres it in the 20×22 widget: (20 − 8) / 2 = 6 and
        // (22 − 8) / 2 = 7.
        Icon::paint(painter, QRectF(6, 7, 8, 8), QStringLiteral("link"), Theme::withOpacity(Theme::accent(), 0.35));
    }
};

// The shared caption style for both sections: 11 pt semibold in the secondary text colour.
QLabel* sectionHeader(const QString& text, QWidget* parent) {
    return makeLabel(text, Fonts::system(11, Fonts::Weight::Semibold), Theme::textSecondary(), parent);
}

}  // namespace

// The sections stack 12 px apart, and the trailing stretch keeps them at the top of a taller
// panel. The final refresh sets the first highlights and hides both custom rows until custom mode
// is chosen.
ExportSettingsView::ExportSettingsView(Getter settings, Setter setSettings, ExportViewModel* exportViewModel,
                                       Size sourceVideoSize, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), setSettings_(std::move(setSettings)),
      exportViewModel_(exportViewModel), sourceVideoSize_(sourceVideoSize) {
    auto* panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);

    panel->addLayout(makeResolutionSection());
    panel->addLayout(makeFrameRateSection());
    panel->addStretch(1);

    // The view model may be null; then the panel simply does not repaint on export state changes.
    if (exportViewModel_) {
        connect(exportViewModel_, &ExportViewModel::stateChanged, this, qOverload<>(&QWidget::update));
    }
    refresh();
}

QLayout* ExportSettingsView::makeResolutionSection() {
    auto* resolution = new QVBoxLayout;
    resolution->setSpacing(6);
    resolution->addWidget(sectionHeader(tr("Resolution"), this));
    resolutionRow_ = new SegmentedRow(SegmentedRow::Style::Inset, this);
    std::vector<SegmentedRow::Option> sizes;
    for (const auto& preset : kResolutionPresets) sizes.push_back({QString::fromLatin1(preset.rawValue), {}, 9});
    sizes.push_back({tr("Custom"), {}, 9});
    resolutionRow_->setOptions(std::move(sizes));
    // The row never moves its own highlight: refresh sets it from highlightedResolutionIndex, so
    // it always shows the stored settings or custom mode.
    resolutionRow_->setSelectsOnClick(false);
    CursorModifier::apply(resolutionRow_, CursorModifier::pointingHand);
    // Any index past the presets is the appended "Custom" option. With N presets, index N enables
    // custom mode.
    connect(resolutionRow_, &SegmentedRow::activated, this, [this](int index) {
        if (index < int(kResolutionPresets.size())) {
            selectResolution(kResolutionPresets[size_t(index)].option);
        } else {
            enableCustomResolution();
        }
    });
    resolution->addWidget(resolutionRow_);

    // Width well, link symbol, height well, with no spacing between them.
    customSizeRow_ = new QWidget(this);
    auto* sizeRow = new QHBoxLayout(customSizeRow_);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(0);
    widthField_ = new FocusTrackingTextField(QStringLiteral("W"));
    heightField_ = new FocusTrackingTextField(QStringLiteral("H"));
    sizeRow->addWidget(new FieldWell(widthField_, customSizeRow_));
    sizeRow->addWidget(new LinkSymbol(customSizeRow_));
    sizeRow->addWidget(new FieldWell(heightField_, customSizeRow_));
    resolution->addWidget(customSizeRow_);

    // The editing flags gate commitCustomWidth and commitCustomHeight. Text that refresh pushes
    // into a field outside an edit is therefore never written back as a setting.
    connect(widthField_, &FocusTrackingTextField::editingBegan, this, [this] { editingWidth_ = true; });
    // Once the edit ends, refresh shows the stored width text, which a commit may have rewritten
    // to the side that was actually written.
    connect(widthField_, &FocusTrackingTextField::editingEnded, this, [this] {
        editingWidth_ = false;
        refresh();
    });
    connect(widthField_, &FocusTrackingTextField::boundTextEdited, this,
            [this](const QString& text) { setCustomWidth(text); });
    connect(heightField_, &FocusTrackingTextField::editingBegan, this, [this] { editingHeight_ = true; });
    connect(heightField_, &FocusTrackingTextField::editingEnded, this, [this] {
        editingHeight_ = false;
        refresh();
    });
    connect(heightField_, &FocusTrackingTextField::boundTextEdited, this,
            [this](const QString& text) { setCustomHeight(text); });
    return resolution;
}

QLayout* ExportSettingsView::makeFrameRateSection() {
    auto* frameRate = new QVBoxLayout;
    frameRate->setSpacing(6);
    frameRate->addWidget(sectionHeader(tr("Frame Rate"), this));
    frameRateRow_ = new SegmentedRow(SegmentedRow::Style::Inset, this);
    std::vector<SegmentedRow::Option> rates;
    // Each preset is labelled with its number and " fps", e.g. 30 becomes "30 fps".
    for (int fps : kFrameRatePresets) rates.push_back({QString::number(fps) + QStringLiteral(" fps"), {}, 9});
    rates.push_back({tr("Custom"), {}, 9});
    frameRateRow_->setOptions(std::move(rates));
    frameRateRow_->setSelectsOnClick(false);
    CursorModifier::apply(frameRateRow_, CursorModifier::pointingHand);
    connect(frameRateRow_, &SegmentedRow::activated, this, [this](int index) {
        if (index < int(kFrameRatePresets.size())) {
            selectFPS(kFrameRatePresets[size_t(index)]);
        } else {
            enableCustomFPS();
        }
    });
    frameRate->addWidget(frameRateRow_);

    customFPSRow_ = new QWidget(this);
    auto* fpsRow = new QHBoxLayout(customFPSRow_);
    fpsRow->setContentsMargins(0, 0, 0, 0);
    fpsRow->setSpacing(6);
    fpsField_ = new FocusTrackingTextField(QStringLiteral("FPS"));
    fpsRow->addWidget(new FieldWell(fpsField_, customFPSRow_));
    QLabel* unit = makeLabel(QStringLiteral("fps"), Fonts::system(10, Fonts::Weight::Medium), Theme::textSecondary(),
                             customFPSRow_);
    fpsRow->addWidget(unit);
    frameRate->addWidget(customFPSRow_);
    // The frame-rate field reports no focus; its edit's end only shows the clamped text.
    connect(fpsField_, &FocusTrackingTextField::boundTextEdited, this,
            [this](const QString& text) { setCustomFPSText(text); });
    // Ending the edit refreshes the field, which then shows customFPSText_, possibly clamped by
    // commitCustomFPS.
    connect(fpsField_, &FocusTrackingTextField::editingEnded, this, [this] { refresh(); });
    return frameRate;
}

// Only stores the size. Field texts change at the next enableCustomResolution or commit, which
// read it.
void ExportSettingsView::setSourceVideoSize(Size size) { sourceVideoSize_ = size; }

// Custom mode takes precedence over any preset. Otherwise the stored width is mapped to an option
// and that option's preset position is returned, or -1 when no preset carries it.
int ExportSettingsView::highlightedResolutionIndex() const {
    if (isCustomResolution_) return int(kResolutionPresets.size());
    const ResolutionOption option = highlightedResolution(settings_().resolution.width);
    for (size_t i = 0; i < kResolutionPresets.size(); ++i) {
        if (kResolutionPresets[i].option == option) return int(i);
    }
    return -1;
}

// The stored rate must equal a preset exactly. A rate that is no preset gives -1, so no segment is
// highlighted, unless custom mode is on.
int ExportSettingsView::highlightedFPSIndex() const {
    if (isCustomFPS_) return int(kFrameRatePresets.size());
    const auto fps = settings_().fps;
    for (size_t i = 0; i < kFrameRatePresets.size(); ++i) {
        if (kFrameRatePresets[i] == fps) return int(i);
    }
    return -1;
}

void ExportSettingsView::refresh() {
    resolutionRow_->setSelectedIndex(highlightedResolutionIndex());
    frameRateRow_->setSelectedIndex(highlightedFPSIndex());
    customSizeRow_->setVisible(isCustomResolution_);
    customFPSRow_->setVisible(isCustomFPS_);
    widthField_->setBoundText(customWidth_);
    heightField_->setBoundText(customHeight_);
    fpsField_->setBoundText(customFPSText_);
    update();
}

// With no setter, every change is dropped while the panel's own view state still updates.
void ExportSettingsView::write(const OutputSettings& settings) {
    if (setSettings_) setSettings_(settings);
}

// Choosing a preset leaves custom mode. If no preset matches the option, the settings are written
// back unchanged.
void ExportSettingsView::selectResolution(ResolutionOption option) {
    isCustomResolution_ = false;
    OutputSettings settings = settings_();
    for (const auto& preset : kResolutionPresets) {
        if (preset.option == option) settings.resolution = Size{preset.width, preset.height};
    }
    write(settings);
    refresh();
}

// Seeds both field texts from the stored settings but writes nothing. The settings change only
// when the user types.
void ExportSettingsView::enableCustomResolution() {
    isCustomResolution_ = true;
    const OutputSettings settings = settings_();
    // The width text comes from outputWidth given the source size, while the height text is the
    // stored height as it is.
    customWidth_ = wholeNumberText(settings.outputWidth(sourceVideoSize_.width, sourceVideoSize_.height));
    customHeight_ = wholeNumberText(settings.resolution.height);
    // Texts written by the panel are no user edits: neither field commits them.
    refresh();
}

// The text is stored even when the commit is refused, so a refresh keeps showing what the user
// typed.
void ExportSettingsView::setCustomWidth(const QString& text) {
    customWidth_ = text;
    commitCustomWidth(text);
}

void ExportSettingsView::setCustomHeight(const QString& text) {
    customHeight_ = text;
    commitCustomHeight(text);
}

void ExportSettingsView::setCustomFPSText(const QString& text) {
    customFPSText_ = text;
    commitCustomFPS(text);
}

// A commit needs an active edit and a text that sizeForTypedWidth accepts; otherwise nothing is
// written. The other side's text is then updated from the derived size, and the final refresh puts
// it into the height field.
void ExportSettingsView::commitCustomWidth(const QString& text) {
    if (!editingWidth_) return;
    const auto size = sizeForTypedWidth(text, sourceVideoSize_);
    if (!size) return;
    customHeight_ = wholeNumberText(size->height);
    showHeldSide(widthField_, customWidth_, *typedSide(text, kMaxTypedWidth), size->width);
    OutputSettings settings = settings_();
    settings.resolution = *size;
    write(settings);
    refresh();
}

// The mirror of commitCustomWidth: a typed height derives the width, which refresh then puts into
// the width field.
void ExportSettingsView::commitCustomHeight(const QString& text) {
    if (!editingHeight_) return;
    const auto size = sizeForTypedHeight(text, sourceVideoSize_);
    if (!size) return;
    customWidth_ = wholeNumberText(size->width);
    showHeldSide(heightField_, customHeight_, *typedSide(text, kMaxTypedHeight), size->height);
    OutputSettings settings = settings_();
    settings.resolution = *size;
    write(settings);
    refresh();
}

// For example, if 5000 was typed and 4000 was written, boundText becomes "4000" and the field's
// edited text is replaced at once. If the values are equal, the typed text stays as it is.
void ExportSettingsView::showHeldSide(FocusTrackingTextField* field, QString& boundText, double typed, double written) {
    // The other side would pass what the export can write, so the typed side was
    // brought down with it: the field shows the side that is written, at once.
    if (written == typed) return;
    boundText = wholeNumberText(written);
    field->replaceEditedText(boundText);
}

// Choosing a preset rate leaves custom mode and writes that rate.
void ExportSettingsView::selectFPS(int value) {
    isCustomFPS_ = false;
    OutputSettings settings = settings_();
    settings.fps = value;
    write(settings);
    refresh();
}

void ExportSettingsView::enableCustomFPS() {
    isCustomFPS_ = true;
    // A change of the field's text is committed like a typed one: a stored rate
    // above 120 is written back as 120.
    const QString stored = QString::number(settings_().fps);
    // Only a differing text is sent through, which avoids a second commit of the same rate when
    // custom mode is re-entered.
    if (stored != customFPSText_) setCustomFPSText(stored);
    refresh();
}

// Unlike width and height, this commit needs no active edit. Text that fpsForTypedText rejects
// writes nothing and leaves the field's text as typed.
void ExportSettingsView::commitCustomFPS(const QString& text) {
    const auto fps = fpsForTypedText(text);
    if (!fps) return;
    OutputSettings settings = settings_();
    settings.fps = *fps;
    write(settings);
    const auto typed = parseWholeNumber(text);
    // The written rate comes from fpsForTypedText. Only the displayed text is brought down to
    // kMaxTypedFps when the typed number exceeds it.
    if (typed && *typed > kMaxTypedFps) {
        customFPSText_ = QString::number(kMaxTypedFps);  // shown once the edit has ended
    }
    refresh();
}

void ExportSettingsView::paintEvent(QPaintEvent*) {
    // Transparent: the container draws the tab's background.
}
