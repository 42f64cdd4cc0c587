#include "app/shell/permission_view.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/app_view_model.h"

PermissionView::PermissionView(AppViewModel* appViewModel, QWidget* parent)
    : QWidget(parent), appViewModel_(appViewModel) {
    setObjectName(QStringLiteral("permissionView"));
    auto* column = new QVBoxLayout(this);
    auto* open = new QPushButton(QStringLiteral("Open Setup Guide"), this);
    auto* check = new QPushButton(QStringLiteral("Check Again"), this);
    column->addStretch();
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addWidget(check, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(open, &QPushButton::clicked, this, [this] { appViewModel_->requestScreenRecordingPermission(); });
    connect(check, &QPushButton::clicked, this, [this] { appViewModel_->checkPermission(); });
}
