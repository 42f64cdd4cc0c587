/*
 * Stacks a 20 px spoked spinner over a "Loading sources..." caption, 10 px apart. Equal stretches
 * above and below keep the pair vertically centred at any height, and the widget holds no state
 * beyond construction.
 */
#include "recording_ui/loading_content.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/spinner.h"
#include "ui/theme.h"

LoadingContent::LoadingContent(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* spinner = new Spinner(Spinner::Look::spokes, 20, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(makeCentredLabel(tr("Loading sources..."), Fonts::system(12), Theme::textSecondary(), this), 0,
                      Qt::AlignHCenter);
    layout->addStretch(1);
}
