#pragma once

#include "TreeImages.h"

#include "frame/StatusView.h"
#include "tracker/ConfigTree.h"

#include <QMainWindow>
#include <QTimer>

#include <filesystem>
#include <memory>

class QLabel;
class QSplitter;

namespace common {
class IUserPrompts;
}
namespace frame {
class CMainFrame;
}

namespace app {

class CItemDetailsPage;
class CModuleView;
class CStatusHistoryBar;
class CSystemTray;

// The desktop window: the configuration tree on the left, the selected
// item's page on the right, the status message history below, the status
// line at the bottom, the notification-area icon while minimised. It is a
// view of the frame and sends the user's commands to it.
class CMainWindow : public QMainWindow, public frame::IStatusView {
    Q_OBJECT

public:
    static constexpr int kStatusTimeoutMs = 10000;

    // `pluginFolder`: where the board description plug-ins are; beside the program when empty.
    CMainWindow(frame::CMainFrame& frame, common::IUserPrompts& prompts, std::filesystem::path pluginFolder = {},
                QWidget* parent = nullptr);
    ~CMainWindow() override;

    void ShowStatus(const std::string& text, int kind, bool restartTimer, bool addToHistory) override;

    CModuleView* ModuleView() const { return mTreeView; }
    CItemDetailsPage* Page() const { return mPage; }
    CStatusHistoryBar* HistoryBar() const { return mHistory; }
    QString StatusText() const;
    bool StatusTimerActive() const { return mStatusTimer.isActive(); }
    // Tests shorten the return to "Ready".
    void SetStatusTimeout(int milliseconds) { mStatusTimer.setInterval(milliseconds); }
    CSystemTray* Tray() const { return mTray.get(); }

public slots:
    void Save();
    void Options();
    void ToggleStatusHistory(bool visible);
    void SearchForPort();
    void CheckMd5();
    void About();
    void ShowItemDetails();
    // A module's or port's new name: shown in the tree and saved with the next save.
    bool RenameItem(tracker::TreeHandle item, const std::string& text);
    // "Remove Module Data" on a configured module whose board is not connected.
    void RemoveModuleData(tracker::TreeHandle item);
    // SIGINT / SIGTERM: keep the user's changes and close without asking.
    void CloseForSignal();
    void RestoreFromTray();

signals:
    // The window has accepted its close: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateCommands();
    void ShowContextMenu(tracker::TreeHandle item, const QPoint& globalPos);
    void ShowSelected(tracker::TreeHandle item);
    void RestorePlacement();
    void SavePlacement();
    void MinimiseToTray();

    frame::CMainFrame& mFrame;
    common::IUserPrompts& mPrompts;
    std::filesystem::path mPluginFolder;
    TreeImages mImages;
    CModuleView* mTreeView;
    CItemDetailsPage* mPage;
    CStatusHistoryBar* mHistory;
    QSplitter* mSplitter;         // tree | page
    QSplitter* mOuterSplitter;    // (tree | page) over the history
    QLabel* mStatusLabel;
    QAction* mHistoryCommand = nullptr;
    QTimer mStatusTimer;
    std::unique_ptr<CSystemTray> mTray;  // exists from the first minimise on
    bool mAskBeforeClosing = true;
};

}  // namespace app
