#include "recording/recording_status_bar_service.h"

#include <algorithm>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTransform>
#include <QPixmap>

#include "support/clock_time.h"

namespace {

// `text` (digits) as a filled outline as large as fits `box`, centred. The size
// comes from as many zeros as `text` has characters, so every time of that
// length is drawn at one size on one baseline.
void fillDigitsInBox(QPainter& painter, const QString& text, const QFont& font, const QRectF& box) {
    QPainterPath reference;
    reference.addText(0, 0, font, QString(text.size(), QLatin1Char('0')));
    const QRectF extent = reference.boundingRect();
    if (extent.isEmpty() || box.isEmpty()) return;
    const double scale = std::min(box.height() / extent.height(), box.width() / extent.width());
    QPainterPath digits;
    digits.addText(0, 0, font, text);
    QTransform place;
    place.translate(box.center().x(), box.center().y());
    place.scale(scale, scale);
    place.translate(-digits.boundingRect().center().x(), -extent.center().y());
    painter.fillPath(place.map(digits), Qt::white);
}

// The tray icon at `side` pixels: a dark rounded plate filling the icon, ringed
// in the system's red like a record symbol, with the minutes above the seconds
// in white, so that the time reads on light and dark panels alike even at 22 px.
QPixmap paintIcon(const QString& title, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ring = std::max(1.0, side / 16.0);
    const QRectF plate = QRectF(0, 0, side, side).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    const double radius = side * 0.22;
    painter.setPen(QPen(QColor(255, 59, 48), ring));
    painter.setBrush(QColor(28, 28, 30));
    painter.drawRoundedRect(plate, radius, radius);

    const QStringList parts = title.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2) return pixmap;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(64);
    font.setWeight(QFont::Bold);
    const double inset = ring + std::max(1.0, side / 11.0);
    const double gap = std::max(1.0, side / 16.0);
    const double lineHeight = (side - 2 * inset - gap) / 2;
    const double lineWidth = side - 2 * inset;
    fillDigitsInBox(painter, parts[0], font, QRectF(inset, inset, lineWidth, lineHeight));
    fillDigitsInBox(painter, parts[1], font, QRectF(inset, inset + lineHeight + gap, lineWidth, lineHeight));
    return pixmap;
}

// The icon drawn at each size trays ask for, so that small ones stay sharp.
QIcon paintIcon(const QString& title) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) icon.addPixmap(paintIcon(title, side));
    return icon;
}

}  // namespace

RecordingStatusBarService::RecordingStatusBarService(QObject* parent) : QObject(parent) {}

RecordingStatusBarService::~RecordingStatusBarService() { stop(); }

QString RecordingStatusBarService::titleForElapsed(double seconds) {
    return QString::fromStdString(statusTitleText(seconds));
}

bool RecordingStatusBarService::start(Clock::time_point startDate, std::function<void()> onStop) {
    startDate_ = startDate;
    onStop_ = std::move(onStop);

    setTitle(titleForElapsed(0));
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setIcon(icon_);
    statusItem_->setToolTip("Recording" + title_);
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) stopRecording();
    });
    const bool trayExists = QSystemTrayIcon::isSystemTrayAvailable();
    if (trayExists) statusItem_->show();

    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(1000);
    connect(timer_.get(), &QTimer::timeout, this, &RecordingStatusBarService::updateTitle);
    timer_->start();
    return trayExists;
}

void RecordingStatusBarService::updateTitle() {
    if (!startDate_ || !statusItem_) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - *startDate_).count();
    setTitle(titleForElapsed(elapsed));
}

void RecordingStatusBarService::setTitle(const QString& title) {
    if (title == title_ && !icon_.isNull()) return;
    title_ = title;
    icon_ = paintIcon(title_);
    if (statusItem_) {
        statusItem_->setIcon(icon_);
        statusItem_->setToolTip("Recording" + title_);
    }
}

void RecordingStatusBarService::stop() {
    timer_.reset();
    if (statusItem_) statusItem_->hide();
    statusItem_.reset();
    onStop_ = nullptr;
    startDate_.reset();
}

void RecordingStatusBarService::stopRecording() {
    // A copy: the owner may stop this item from inside the callback.
    if (auto callback = onStop_) callback();
}
