// Shared pieces of the inspector tests: a real EditorViewModel over a recording
// folder made by the test (fake players), an ExportViewModel whose save dialog is
// never answered, the sidebar at the editor's 300 px, clicks and grabs.
#pragma once

#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "../editor/editor_test_support.h"
#include "../ui/widget_test_support.h"
#include "editor_panels/keyframe_properties_view.h"
#include "export_ui/export_view_model.h"
#include "export_ui/save_file_chooser.h"
#include "ui/segmented_row.h"
#include "ui/slider_row.h"
#include "ui/stepped_slider.h"
#include "ui/switch_toggle.h"

namespace inspector_test {

// A save dialog the user never answers (the sidebar never starts an export).
class SilentChooser : public SaveFileChooser {
public:
    void chooseSaveFile(const QString&, Answer) override {}
};

inline ZoomKeyframe keyframe(double start, double end, Rect rect = Rect(0, 0, 960, 540)) {
    ZoomKeyframe k;
    k.timestamp = start;
    k.endTime = end;
    k.rect = rect;
    k.transitionDuration = 0.5;
    k.easingType = EasingType::easeInOut;
    return k;
}

// Left click in the middle of `rect` of `widget`.
inline void clickAt(QWidget* widget, QPointF at) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
}
inline void clickRect(QWidget* widget, const QRectF& rect) { clickAt(widget, rect.center()); }
// A person's double click: press, release, the double-click press, release.
inline void doubleClick(QWidget* widget, QPointF at) {
    const QPointF global = widget->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}
inline void doubleClick(QWidget* widget) { doubleClick(widget, QRectF(widget->rect()).center()); }
// What a person does with each kind of control.
inline void clickOption(SegmentedRow* row, int index) { clickRect(row, row->optionRect(index)); }
inline void flip(SwitchToggle* toggle) { clickRect(toggle, toggle->trackRect()); }
// Clicks the slider's track where `value` lies (the slider steps it).
inline void moveSlider(SteppedSlider* slider, double value) {
    const double fraction = SteppedSlider::fractionOf(slider->low(), slider->high(), value);
    const double x = slider->trackLeft() + fraction * (slider->trackRight() - slider->trackLeft());
    clickAt(slider, QPointF(x, slider->height() / 2.0));
}
inline void moveSlider(SliderRow* row, double value) { moveSlider(row->slider(), value); }

class InspectorTest : public editor_test::EditorTest {
protected:
    void SetUp() override {
        uiTestApp();
        EditorTest::SetUp();
    }
    void TearDown() override {
        sidebar_.reset();
        exporter_.reset();
        EditorTest::TearDown();
    }

    // Opens the folder (after writing `project`, when given) and builds the sidebar.
    KeyframePropertiesView& build(SidebarTab tab = SidebarTab::style, bool details = false) {
        sidebar_.reset();
        if (!vm_) openLoaded(60);
        if (!exporter_) exporter_ = std::make_unique<ExportViewModel>(std::make_unique<SilentChooser>());
        sidebar_ = std::make_unique<KeyframePropertiesView>(vm_.get(), exporter_.get(), tab, details);
        sidebar_->resize(300, 1100);
        sidebar_->show();
        QCoreApplication::processEvents();
        return *sidebar_;
    }
    // Lays out what changed (and nothing else of the event loop) before grabbing.
    void grab(const QString& state) {
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        saveGrab(*sidebar_, "inspector", state);
    }

    std::unique_ptr<ExportViewModel> exporter_;
    std::unique_ptr<KeyframePropertiesView> sidebar_;
};

}  // namespace inspector_test
