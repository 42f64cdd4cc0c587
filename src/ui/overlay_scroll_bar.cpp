#include "ui/overlay_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>

namespace {

// The application's style, except that a scroll view's bar overlaps its viewport
// by the bar's whole width, which makes the area lay it over the content.
class OverlayScrollBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollView_ScrollBarOverlap)
            return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

void overlayVerticalScrollBar(QAbstractScrollArea* area) {
    // A base of its own: a proxy would take the application's style for good.
    auto* style = new OverlayScrollBarStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(area);
    area->verticalScrollBar()->setStyle(style);
}
