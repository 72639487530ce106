#pragma once

#include <QObject>

#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace app {

// The notification-area icon shown while the main window is minimised, with
// the menu "Restore", "About" and "Exit".
class CSystemTray : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kToolTip = "Kestrova Panel Manager";

    explicit CSystemTray(const QIcon& icon, QObject* parent = nullptr);
    ~CSystemTray() override;

    // Whether the desktop has a notification area at all.
    static bool Available();

    void Show();
    void Hide();
    bool Visible() const;
    QMenu* Menu() const { return mMenu.get(); }

signals:
    void RestoreRequested();
    void AboutRequested();
    void ExitRequested();

private:
    std::unique_ptr<QMenu> mMenu;  // a menu has no parent widget here; the tray only borrows it
    QSystemTrayIcon* mIcon;        // child of this object
};

}  // namespace app
