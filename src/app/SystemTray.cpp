#include "SystemTray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace app {

CSystemTray::CSystemTray(const QIcon& icon, QObject* parent)
    : QObject(parent), mMenu(std::make_unique<QMenu>()), mIcon(new QSystemTrayIcon(icon, this)) {
    mIcon->setToolTip(QString::fromLatin1(kToolTip));
    connect(mMenu->addAction(QStringLiteral("Restore")), &QAction::triggered, this, &CSystemTray::RestoreRequested);
    connect(mMenu->addAction(QStringLiteral("About")), &QAction::triggered, this, &CSystemTray::AboutRequested);
    mMenu->addSeparator();
    connect(mMenu->addAction(QStringLiteral("Exit")), &QAction::triggered, this, &CSystemTray::ExitRequested);
    mIcon->setContextMenu(mMenu.get());
    connect(mIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) emit RestoreRequested();
    });
}

CSystemTray::~CSystemTray() { mIcon->setContextMenu(nullptr); }

bool CSystemTray::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void CSystemTray::Show() { mIcon->show(); }
void CSystemTray::Hide() { mIcon->hide(); }
bool CSystemTray::Visible() const { return mIcon->isVisible(); }

}  // namespace app
