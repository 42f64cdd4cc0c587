/*
 * Builds the Style tab as five sections separated by lines and keeps their controls in step with
 * the project held by EditorViewModel. The controls write through the view model on each user
 * change. The aspect, padding, cursor and keystroke controls each edit a copy of one settings
 * struct and hand the whole struct back. The appearance and camera sections instead receive
 * getter/setter pairs that capture a QPointer. refresh is the single path from the model to the
 * widgets: it runs after construction, after aspect and cursor edits, and on the view model's
 * project and video-size signals while the tab is not hidden. Each segmented row maps positions to
 * enum values through its EnumTable, so the order of a row's options follows its table.
 */
#include "editor_panels/style_tab_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "editor/editor_view_model.h"
#include "editor_panels/appearance_section_view.h"
#include "editor_panels/camera_section_view.h"
#include "editor_panels/inspector_controls.h"
#include "export/export_error.h"
#include "model/cursor_settings.h"
#include "model/output_settings.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/separator_line.h"
#include "ui/slider_row.h"
#include "ui/switch_toggle.h"
#include "ui/theme.h"

using namespace inspector;

namespace {

// Turns a table of (value, label) pairs into segmented-row options in table order, so option index
// i stands for the table's entry i.
template <typename E, std::size_t N>
std::vector<SegmentedRow::Option> labels(const EnumTable<E, N>& table) {
    std::vector<SegmentedRow::Option> options;
    for (const auto& [value, label] : table) options.emplace_back(QString::fromUtf8(label.data(), int(label.size())));
    return options;
}

// A linear search for `value`'s position in the table; returns -1 when the value is absent.
template <typename E, std::size_t N>
int indexIn(const EnumTable<E, N>& table, E value) {
    for (int i = 0; i < int(N); ++i)
        if (table[size_t(i)].first == value) return i;
    return -1;
}

// The symbols of the cursor styles, in kCursorStyles order.
constexpr const char* kCursorStyleSymbols[] = {"cursorarrow", "circle.fill", "cursorarrow.rays"};

}  // namespace

StyleTabView::StyleTabView(EditorViewModel* viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    auto* layout = column(20, this);
    layout->addWidget(makeAppearanceSection());
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    layout->addWidget(makeAspectSection());
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    layout->addWidget(makeCameraSection());
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    layout->addWidget(makeCursorSection());
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    layout->addWidget(makeKeystrokeSection());

    // Without a view model these refreshes are not connected.
    if (viewModel) {
        connect(viewModel, &EditorViewModel::projectChanged, this, [this] {
            if (!isHidden()) refresh();
        });
        connect(viewModel, &EditorViewModel::videoSizeChanged, this, [this] {
            if (!isHidden()) refresh();
        });
    }
    // Fills every control from the current project. This runs last because refresh touches each
    // member built by the section makers above.
    refresh();
}

QWidget* StyleTabView::makeAppearanceSection() {
    // The lambdas hold their own QPointer: once the view model is destroyed, the getter returns
    // default AppearanceSettings and the setter does nothing.
    QPointer<EditorViewModel> vm = viewModel_;
    appearance_ =
        new AppearanceSectionView({[vm] { return vm ? vm->project().appearanceSettings : AppearanceSettings{}; },
                                   [vm](const AppearanceSettings& s) {
                                       if (vm) vm->setAppearanceSettings(s);
                                   }},
                                  this);
    return appearance_;
}

QWidget* StyleTabView::makeAspectSection() {
    auto* aspectSection = new QWidget(this);
    auto* aspectColumn = column(12, aspectSection);
    auto* aspectBox = new QWidget(aspectSection);
    auto* aspectBoxColumn = column(6, aspectBox);
    aspectBoxColumn->addWidget(captionLabel(tr("Aspect Ratio"), aspectBox));
    // Index 0 is the fixed 16:9 ratio and index 1 is Auto. This matches the index == 1 test below
    // and refresh's autoAspectRatio ? 1 : 0.
    aspect_ = optionRow(SegmentedRow::Style::Inset, {{QStringLiteral("16:9")}, {tr("Auto")}}, 11, aspectBox);
    connect(aspect_, &SegmentedRow::activated, this, [this](int index) {
        if (!viewModel_) return;
        // Writes back a copy of the output settings with only autoAspectRatio changed, so the
        // other output fields are kept. refresh then shows or hides the size text and the padding
        // slider.
        OutputSettings output = viewModel_->project().outputSettings;
        output.autoAspectRatio = index == 1;
        viewModel_->setOutputSettings(output);
        refresh();
    });
    aspectBoxColumn->addWidget(aspect_);
    sizeText_ = makeLabel(QString(), Fonts::monospaced(10, Fonts::Weight::Medium), Theme::textSecondary(), aspectBox);
    sizeText_->setWordWrap(true);  // the export's refusal of a size, in its words
    aspectBoxColumn->addWidget(sizeText_);
    aspectColumn->addWidget(aspectBox);
    // Edits the appearance padding from 0 to 0.3 in steps of 0.01, again by writing back a copy
    // with one field changed.
    padding_ = sliderRow(tr("Background Size"), "%.0f%%", 0, 0.3, 0.01, aspectSection, 100);
    connect(padding_, &SliderRow::valueChanged, this, [this](double v) {
        if (!viewModel_) return;
        AppearanceSettings appearance = viewModel_->project().appearanceSettings;
        appearance.padding = v;
        viewModel_->setAppearanceSettings(appearance);
    });
    aspectColumn->addWidget(padding_);
    return aspectSection;
}

QWidget* StyleTabView::makeCameraSection() {
    QPointer<EditorViewModel> vm = viewModel_;
    camera_ = new CameraSectionView({[vm] { return vm ? vm->project().cameraSettings : CameraSettings{}; },
                                     [vm](const CameraSettings& s) {
                                         if (vm) vm->setCameraSettings(s);
                                     }},
                                    vm && vm->hasCameraPlayer(), this);
    return camera_;
}

QWidget* StyleTabView::makeCursorSection() {
    auto* cursorSection = new QWidget(this);
    auto* cursorColumn = column(12, cursorSection);
    showCursor_ = new SwitchToggle;
    connect(showCursor_, &SwitchToggle::toggled, this,
            [this](bool on) { writeCursor([on](CursorSettings& s) { s.showCursor = on; }); });
    cursorColumn->addWidget(switchRow(sectionTitle(tr("CURSOR"), nullptr), showCursor_, cursorSection));
    cursorControls_ = new QWidget(cursorSection);
    auto* cursorRows = column(12, cursorControls_);
    // Symbols are paired with kCursorStyles by index. The loop runs over the labels, so
    // kCursorStyleSymbols needs at least as many entries as the table.
    std::vector<SegmentedRow::Option> styles = labels(kCursorStyles);
    for (size_t i = 0; i < styles.size(); ++i) {
        styles[i].symbol = QString::fromUtf8(kCursorStyleSymbols[i]);
        styles[i].symbolSize = 9;
    }
    cursorStyle_ = optionRow(SegmentedRow::Style::Inset, std::move(styles), 11, cursorControls_);
    connect(cursorStyle_, &SegmentedRow::activated, this, [this](int index) {
        // The row's index is used directly as the table position, which holds because the row's
        // options were built from this same table by labels().
        const CursorStyle style = kCursorStyles[size_t(index)].first;
        writeCursor([style](CursorSettings& s) { s.cursorStyle = style; });
    });
    cursorRows->addWidget(captioned(tr("Style"), cursorStyle_, cursorControls_));
    cursorSize_ = sliderRow(tr("Size"), "%.0fpx", 12, 120, 2, cursorControls_);
    connect(cursorSize_, &SliderRow::valueChanged, this,
            [this](double v) { writeCursor([v](CursorSettings& s) { s.cursorSize = v; }); });
    cursorRows->addWidget(cursorSize_);
    smoothing_ = optionRow(SegmentedRow::Style::Flush, labels(kCursorSmoothingPresets), 9, cursorControls_);
    connect(smoothing_, &SegmentedRow::activated, this, [this](int index) {
        const CursorSmoothingPreset preset = kCursorSmoothingPresets[size_t(index)].first;
        writeCursor([preset](CursorSettings& s) { s.smoothingPreset = preset; });
    });
    cursorRows->addWidget(captioned(tr("Smoothing"), smoothing_, cursorControls_));
    cursorColumn->addWidget(cursorControls_);
    return cursorSection;
}

QWidget* StyleTabView::makeKeystrokeSection() {
    auto* keysSection = new QWidget(this);
    auto* keysColumn = column(12, keysSection);
    showKeystrokes_ = new SwitchToggle;
    // Keystroke settings are part of CursorSettings, so this section also writes through
    // writeCursor.
    connect(showKeystrokes_, &SwitchToggle::toggled, this,
            [this](bool on) { writeCursor([on](CursorSettings& s) { s.showKeystrokes = on; }); });
    keysColumn->addWidget(switchRow(sectionTitle(tr("KEYSTROKES"), nullptr), showKeystrokes_, keysSection));
    keystrokeControls_ = new QWidget(keysSection);
    auto* keyRows = column(12, keystrokeControls_);
    keystrokeSize_ = optionRow(SegmentedRow::Style::Flush, labels(kKeystrokeSizes), 10, keystrokeControls_);
    connect(keystrokeSize_, &SegmentedRow::activated, this, [this](int index) {
        const KeystrokeSize size = kKeystrokeSizes[size_t(index)].first;
        writeCursor([size](CursorSettings& s) { s.keystrokeSize = size; });
    });
    keyRows->addWidget(captioned(tr("Size"), keystrokeSize_, keystrokeControls_));
    // Display duration runs from 1 to 5 seconds in 0.5-second steps.
    displayDuration_ = sliderRow(tr("Display Duration"), "%.1fs", 1.0, 5.0, 0.5, keystrokeControls_);
    connect(displayDuration_, &SliderRow::valueChanged, this,
            [this](double v) { writeCursor([v](CursorSettings& s) { s.keystrokeDisplayDuration = v; }); });
    keyRows->addWidget(displayDuration_);
    keysColumn->addWidget(keystrokeControls_);
    return keysSection;
}

QString StyleTabView::outputSizeText(const OutputSettings& output, Size videoSize) {
    // Asks the export's own size rule for the output size, so the text matches what an export
    // would produce or, on failure, shows the export's error description. The qint64 casts drop
    // any fraction, so a width of 1919.6 would read 1919.
    const Result<Size, ExportError> size = exportOutputSize(output, videoSize.width, videoSize.height);
    if (!size) return QString::fromStdString(size.error().errorDescription());
    return QStringLiteral("%1×%2").arg(qint64(size->width)).arg(qint64(size->height));
}

// A read-modify-write: copies the project's current cursor settings, applies the one edit, and
// stores the whole struct, so unrelated fields keep their values. The refresh that follows updates
// visibility, such as hiding the cursor rows when showCursor turns off.
void StyleTabView::writeCursor(const std::function<void(CursorSettings&)>& edit) {
    if (!viewModel_) return;
    CursorSettings settings = viewModel_->project().cursorSettings;
    edit(settings);
    viewModel_->setCursorSettings(settings);
    refresh();
}

void StyleTabView::refresh() {
    // With the view model gone nothing is read, and the controls keep their last values.
    if (!viewModel_) return;
    const EditProject& project = viewModel_->project();
    // The appearance and camera sections refresh themselves through their own getters.
    appearance_->refresh();
    camera_->refresh();

    const OutputSettings& output = project.outputSettings;
    aspect_->setSelectedIndex(output.autoAspectRatio ? 1 : 0);
    sizeText_->setText(outputSizeText(output, viewModel_->videoSize()));
    // The size text and padding slider are shown only for Auto, but their values are updated
    // either way, so they are current when Auto is chosen.
    sizeText_->setVisible(output.autoAspectRatio);
    padding_->setVisible(output.autoAspectRatio);
    padding_->setValue(project.appearanceSettings.padding);

    const CursorSettings& cursor = project.cursorSettings;
    showCursor_->setChecked(cursor.showCursor);
    // With the switch off, the style, size and smoothing rows are hidden, but their values are
    // still set so they are current when shown again.
    cursorControls_->setVisible(cursor.showCursor);
    cursorStyle_->setSelectedIndex(indexIn(kCursorStyles, cursor.cursorStyle));
    cursorSize_->setValue(cursor.cursorSize);
    smoothing_->setSelectedIndex(indexIn(kCursorSmoothingPresets, cursor.smoothingPreset));
    showKeystrokes_->setChecked(cursor.showKeystrokes);
    keystrokeControls_->setVisible(cursor.showKeystrokes);
    // Keystroke rows follow the same pattern: hidden with their switch off, yet kept up to date.
    keystrokeSize_->setSelectedIndex(indexIn(kKeystrokeSizes, cursor.keystrokeSize));
    displayDuration_->setValue(cursor.keystrokeDisplayDuration);
}
