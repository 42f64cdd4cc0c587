// ExportSettingsView: the "Resolution" and "Frame Rate" sections of the export tab.
// It edits the project's OutputSettings through a getter and a setter that its
// container hands in; every choice and every accepted keystroke is written at once.
// The custom modes and field texts are the panel's own view state.
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "export_ui/output_size_rules.h"
#include "model/geometry.h"
#include "model/output_settings.h"

class ExportViewModel;
class FocusTrackingTextField;
class QLayout;
class SegmentedRow;

class ExportSettingsView : public QWidget {
    Q_OBJECT
public:
    using Getter = std::function<OutputSettings()>;
    using Setter = std::function<void(const OutputSettings&)>;

    ExportSettingsView(Getter settings, Setter setSettings, ExportViewModel* exportViewModel, Size sourceVideoSize,
                       QWidget* parent = nullptr);

    // The natural size of the screen video (its aspect drives the custom fields).
    void setSourceVideoSize(Size size);
    // Re-reads the settings: highlights, and field texts the user is not editing.
    void refresh();

    // --- the panel's operations (also what its buttons and fields call) ---
    void selectResolution(ResolutionOption option);
    void enableCustomResolution();
    void commitCustomWidth(const QString& text);
    void commitCustomHeight(const QString& text);
    void selectFPS(int value);
    void enableCustomFPS();
    void commitCustomFPS(const QString& text);

    // --- view state, read by tests and the container ---
    bool isCustomResolution() const { return isCustomResolution_; }
    bool isCustomFPS() const { return isCustomFPS_; }
    const QString& customWidth() const { return customWidth_; }
    const QString& customHeight() const { return customHeight_; }
    const QString& customFPSText() const { return customFPSText_; }
    // Highlighted index of each row (presets then "Custom"), -1 for none.
    int highlightedResolutionIndex() const;
    int highlightedFPSIndex() const;

    SegmentedRow* resolutionRow() const { return resolutionRow_; }
    SegmentedRow* frameRateRow() const { return frameRateRow_; }
    FocusTrackingTextField* widthField() const { return widthField_; }
    FocusTrackingTextField* heightField() const { return heightField_; }
    FocusTrackingTextField* fpsField() const { return fpsField_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The panel's two sections, each a caption, its row of choices and its custom
    // fields; each sets its members.
    QLayout* makeResolutionSection();
    QLayout* makeFrameRateSection();
    void write(const OutputSettings& settings);
    void setCustomWidth(const QString& text);
    void setCustomHeight(const QString& text);
    void setCustomFPSText(const QString& text);
    // When the typed side had to give way to the limit of the derived one, shows
    // the `written` side in `field` in place of the `typed` one.
    void showHeldSide(FocusTrackingTextField* field, QString& boundText, double typed, double written);

    Getter settings_;
    Setter setSettings_;
    QPointer<ExportViewModel> exportViewModel_;
    Size sourceVideoSize_;

    bool isCustomResolution_ = false;
    QString customWidth_;
    QString customHeight_;
    bool isCustomFPS_ = false;
    QString customFPSText_;
    bool editingWidth_ = false;
    bool editingHeight_ = false;

    SegmentedRow* resolutionRow_ = nullptr;
    SegmentedRow* frameRateRow_ = nullptr;
    QWidget* customSizeRow_ = nullptr;
    QWidget* customFPSRow_ = nullptr;
    FocusTrackingTextField* widthField_ = nullptr;
    FocusTrackingTextField* heightField_ = nullptr;
    FocusTrackingTextField* fpsField_ = nullptr;
};
