#include "recording/recording_status_bar_service.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

// The record symbol (a ring with a dot, in the system's red) above the time.
QIcon paintIcon(const QString& title) {
    constexpr int size = 64;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(255, 59, 48);
    painter.setPen(QPen(red, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(18, 2, 28, 28));
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(QRectF(25, 9, 14, 14));
    QFont font("DejaVu Sans Mono");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 34, size, size - 34), Qt::AlignCenter, title.trimmed());
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

RecordingStatusBarService::RecordingStatusBarService(QObject* parent) : QObject(parent) {}

RecordingStatusBarService::~RecordingStatusBarService() { stop(); }

QString RecordingStatusBarService::titleForElapsed(double seconds) {
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    return QString::asprintf(" %02lld:%02lld", whole / 60, whole % 60);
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
