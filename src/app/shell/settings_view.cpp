/*
 * Builds the settings panel and the button that shows the recordings folder path. The SettingsView
 * constructor lays out a top bar with a close button and a scroll area holding the STORAGE and
 * ABOUT sections. The total size starts as the default text and is filled in once, after the first
 * show, by a walk of the recordings folder run through runInBackground. A shared stop flag links
 * the panel and the walk: the destructor sets it, and the walk holds its own reference to it.
 * PathButton shortens the path in the middle to fit whatever width the layout gives it.
 */
#include "app/shell/settings_view.h"

#include <cmath>
#include <filesystem>

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/app_version.h"
#include "app/core/app_view_model.h"
#include "app/core/url_opener.h"
#include "app/shell/folder_size.h"
#include "model/recordings_folder.h"
#include "platform/background_answer.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/theme.h"
#include "ui/top_bar.h"

namespace {

// The symbol size and gap are shared by PathButton's set-up, its minimum size, the elision room
// and the painted layout, so all four agree.
constexpr double kSymbolSize = 11;
constexpr double kSymbolGap = 6;

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = makeLabel(text, font, colour, parent);
    label->setTextFormat(Qt::PlainText);  // paths and versions are shown verbatim
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    return plainLabel(text, Fonts::tracked(Fonts::monospaced(11, Fonts::Weight::Bold), 1), Theme::textSecondary(),
                      parent);
}

// "Label ........ value": 11 px semibold secondary, then the value in 11 px medium monospace.
QHBoxLayout* valueRow(const QString& name, QLabel* value, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(name, Fonts::system(11, Fonts::Weight::Semibold), Theme::textSecondary(), parent));
    // The stretch pushes the value to the right edge of the row.
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

QLabel* valueLabel(const QString& text, QWidget* parent) {
    return plainLabel(text, Fonts::monospaced(11, Fonts::Weight::Medium), Theme::textPrimary(), parent);
}

class Divider : public QWidget {
public:
    // A 1 px rule drawn between the sections.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border()); }
};

}  // namespace

// --- PathButton

PathButton::PathButton(const QString& path, QWidget* parent) : PlainButton(path, parent) {
    setSymbol(QStringLiteral("folder"), kSymbolSize);
    setSpacing(kSymbolGap);
    setFont(Fonts::monospaced(11, Fonts::Weight::Medium));
    setForeground(Theme::accent());
    setPadding(QMarginsF(10, 6, 10, 6));
    setBackground(Theme::surfaceRaised());
    setCornerRadius(6);
    setBorder(Theme::border(), 1);
    // With the Maximum horizontal policy, the button never grows past its full-path size hint but
    // may shrink to minimumSizeHint, where the path is elided.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize PathButton::sizeHint() const { return PlainButton::sizeHint(); }

QSize PathButton::minimumSizeHint() const {
    // Room for the symbol and an ellipsis; the layout gives what the panel has.
    const QFontMetricsF metrics(font());
    // 20 is the left plus right padding (10 + 10). With an ellipsis 7 px wide, the minimum is 20 +
    // 11 + 6 + 21 = 58 px.
    return QSize(int(std::ceil(20 + kSymbolSize + kSymbolGap + metrics.horizontalAdvance(QStringLiteral("…")) * 3)),
                 PlainButton::sizeHint().height());
}

QString PathButton::elidedFor(double width) const {
    // The room for text is the width less padding, symbol and gap: at 200 px, 200 − 37 = 163 px. A
    // negative room is clamped to 0.
    const double room = width - 20 - kSymbolSize - kSymbolGap;
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, std::max(0.0, room));
}

QString PathButton::displayedText() const { return elidedFor(width()); }

void PathButton::paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) {
    const QFontMetricsF metrics(font());
    // The path is elided against the button's full width, the same way displayedText reports it.
    const QString shown = elidedFor(width());
    const double textWidth = metrics.horizontalAdvance(shown);
    // The symbol and text are centred as one group; when the group is wider than the rect, it
    // starts at the left edge.
    double x = rect.left() + std::max(0.0, (rect.width() - (kSymbolSize + kSymbolGap + textWidth)) / 2);
    Icon::paint(painter, QRectF(x, rect.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize),
                QStringLiteral("folder"), colour);
    x += kSymbolSize + kSymbolGap;
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QRectF(x, rect.top(), rect.right() - x + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shown);
}

// --- SettingsView

QString SettingsView::appVersion() {
    const QString version = appShortVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QString SettingsView::buildNumber() {
    const QString build = appBuildNumber();
    return build.isEmpty() ? QStringLiteral("1") : build;
}

SettingsView::SettingsView(AppViewModel* appViewModel, QWidget* parent) : QWidget(parent), appViewModel_(appViewModel) {
    setObjectName(QStringLiteral("settingsView"));
    // The panel has a fixed size; content taller than the body scrolls vertically inside body_.
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new TopBar(this);
    bar->setTitle(QStringLiteral("Settings"));
    closeButton_ = new PlainButton(this);
    closeButton_->setObjectName(QStringLiteral("closeSettings"));
    closeButton_->setSymbol(QStringLiteral("xmark"), 11);
    closeButton_->setForeground(Theme::textSecondary());
    closeButton_->setBackground(Theme::surfaceRaised());
    closeButton_->setCornerRadius(5);
    closeButton_->setFixedFrame(QSizeF(24, 24));
    bar->addTrailing(closeButton_);
    column->addWidget(bar);
    connect(closeButton_, &PlainButton::clicked, this, [this] { appViewModel_->setShowSettings(false); });

    body_ = new QScrollArea(this);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    // Horizontal scrolling is off, and the viewport and content are left unfilled, so the panel's
    // own background shows behind the sections.
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(body_);
    content->setAutoFillBackground(false);
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(20, 20, 20, 20);
    items->setSpacing(20);

    // STORAGE
    auto* storage = new QVBoxLayout;
    storage->setSpacing(12);
    storage->addWidget(caption(QStringLiteral("STORAGE"), content));
    auto* location = new QVBoxLayout;
    location->setSpacing(4);
    location->addWidget(plainLabel(QStringLiteral("Location"), Fonts::system(11, Fonts::Weight::Semibold),
                                   Theme::textSecondary(), content));
    revealButton_ = new PathButton(QString::fromStdString(recordingsDirectory().string()), content);
    revealButton_->setObjectName(QStringLiteral("revealRecordings"));
    location->addWidget(revealButton_, 0, Qt::AlignLeft);
    storage->addLayout(location);
    // The label starts with the initial text of storageSizeText_ and keeps it until the walk
    // reports.
    sizeValue_ = valueLabel(storageSizeText_, content);
    sizeValue_->setObjectName(QStringLiteral("totalSize"));
    sizeValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);  // "Calculating..." and the size end at the same edge
    storage->addLayout(valueRow(QStringLiteral("Total Size"), sizeValue_, content));
    items->addLayout(storage);
    connect(revealButton_, &PlainButton::clicked, this, &SettingsView::revealRecordingsFolder);

    items->addWidget(new Divider(content));

    // ABOUT
    auto* about = new QVBoxLayout;
    about->setSpacing(12);
    about->addWidget(caption(QStringLiteral("ABOUT"), content));
    QLabel* version = valueLabel(appVersion(), content);
    version->setObjectName(QStringLiteral("version"));
    QLabel* build = valueLabel(buildNumber(), content);
    build->setObjectName(QStringLiteral("build"));
    about->addLayout(valueRow(QStringLiteral("Version"), version, content));
    about->addLayout(valueRow(QStringLiteral("Build"), build, content));
    items->addLayout(about);
    items->addStretch(1);

    body_->setWidget(content);
    column->addWidget(body_, 1);
}

SettingsView::~SettingsView() {
    // The walk ends with its panel: it stops at its next entry, and its answer (bound to
    // this panel) is dropped.
    stopWalk_->store(true);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // sizeStarted_ limits the walk to the first show; hiding and showing the panel again keeps the
    // earlier result.
    if (!sizeStarted_) startSizeComputation();
}

void SettingsView::startSizeComputation() {
    sizeStarted_ = true;
    // The path is captured by value, and the lambda keeps its own copy of the shared stop flag.
    // The raw pointer handed to folderSize therefore stays valid after the panel is destroyed.
    const std::filesystem::path folder = recordingsDirectory();
    runInBackground(
        this, [folder, stop = stopWalk_] { return folderSize(folder, stop.get()); },
        [this](std::int64_t total) {
            // Runs with the walk's total: it formats the total, updates the label and emits the
            // new text.
            storageSizeText_ = formatStorageSize(total);
            sizeValue_->setText(storageSizeText_);
            emit storageSizeTextChanged(storageSizeText_);
        });
}

void SettingsView::revealRecordingsFolder() {
    const std::filesystem::path folder = recordingsDirectory();
    std::error_code error;
    // The error_code overload does not throw; a missing or unreadable path counts as not a
    // directory.
    if (!std::filesystem::is_directory(folder, error)) return;  // nothing to show
    openExternalUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The panel paints its own background, which the unfilled scroll viewport and content let
    // through.
    painter.fillRect(rect(), Theme::background());
}
