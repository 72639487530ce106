#pragma once

#include "EditCommand.h"
#include "TreeImages.h"

#include "frame/StatusView.h"
#include "tracker/ConfigTree.h"
#include "tracker/PortExchangeBuffer.h"

#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QUndoStack;

namespace common {
class IUserPrompts;
}
namespace frame {
class CMainFrame;
}
namespace tracker {
class CKestrovaModuleTracker;
class CPortExchange;
class IPortExchangePrompts;
}

namespace app {

class CActionPage;
class CExchangePrompts;
class CItemDetailsPage;
class CModuleView;
class CPortPage;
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
    CPortPage* PortPage() const { return mPortPage; }
    // The editing page of an action type (7, 8, 10, 11), or null.
    CActionPage* ActionPage(std::int32_t type) const;
    // The page of a node kind (the monitors, the logic processors), or null.
    QWidget* KindPage(std::int32_t kind) const;
    // A port's name with the LED or switch of the board it is, and its description.
    QString PortPlace(tracker::TreeHandle item) const;
    // The page the right pane shows now.
    QWidget* CurrentPage() const;
    CStatusHistoryBar* HistoryBar() const { return mHistory; }
    QString StatusText() const;
    bool StatusTimerActive() const { return mStatusTimer.isActive(); }
    // Tests shorten the return to "Ready".
    void SetStatusTimeout(int milliseconds) { mStatusTimer.setInterval(milliseconds); }
    CSystemTray* Tray() const { return mTray.get(); }
    // The text of "Copy Port Info", for the pastes.
    const tracker::CPortExchangeBuffer& CopyBuffer() const { return mCopyBuffer; }
    // Tests answer the export and import dialogs; null brings the real dialogs back.
    void SetExchangePrompts(tracker::IPortExchangePrompts* prompts);
    // Every edit since the last reload, for Edit -> Undo / Redo.
    QUndoStack* UndoStack() const { return mUndo; }

public slots:
    void Save();
    void Options();
    void ToggleStatusHistory(bool visible);
    void SearchForPort();
    void CheckMd5();
    void About();
    void ShowItemDetails();
    // The logic-processor page, which has no node in the tree.
    void ShowLogicProcessors();
    // A module's or port's new name: shown in the tree and saved with the next save.
    bool RenameItem(tracker::TreeHandle item, const std::string& text);
    // "Remove Module Data" on a configured module whose board is not connected.
    void RemoveModuleData(tracker::TreeHandle item);
    // F5: reloads every board.
    void Refresh();
    // Lights (or darkens) every LED of every board.
    void LedTestAll(bool on);
    void LocateLedViaSweep();
    // "Identify output": blinks an LED or display port until turned off again.
    void SetIdentify(tracker::TreeHandle port, bool on);
    // Pressing a switch of the selected module selects its port.
    void ToggleInputLocate(tracker::TreeHandle module);
    // Appends a new action of `type` to the port and selects it.
    bool AddAction(tracker::TreeHandle port, std::int32_t type, std::int32_t direction);
    bool DeleteAction(tracker::TreeHandle action);
    // Removes the actions of the item's ports (a port, or every port below a module or group).
    void ClearActions(tracker::TreeHandle item);
    // Clears the descriptions, options and actions of every port of the module.
    void ClearAllData(tracker::TreeHandle module);
    // SIGINT / SIGTERM: keep the user's changes and close without asking.
    void CloseForSignal();
    void RestoreFromTray();
    void Undo();
    void Redo();
    // Export and import of a port's or a module's configuration, to and from
    // files or the copy buffer. Imports and pastes are undo steps.
    void ExportPort(tracker::TreeHandle item);
    void ImportPort(tracker::TreeHandle item, bool overwriteName);
    void CopyPort(tracker::TreeHandle item);
    void PastePort(tracker::TreeHandle item, bool overwriteName);
    void ExportModule(tracker::TreeHandle item);
    void ImportModule(tracker::TreeHandle item);

signals:
    // The window has accepted its close: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateCommands();
    void ShowContextMenu(tracker::TreeHandle item, const QPoint& globalPos);
    void ShowSelected(tracker::TreeHandle item);
    void AddActionMenus(QMenu& menu, tracker::TreeHandle port, const tracker::TreeItemData& record);
    // The exchange entries of a port's or a module's context menu, and of the Edit menu.
    void AddExchangeMenus(QMenu& menu, tracker::TreeHandle item, std::int32_t kind);
    void CreateExchangeCommands(QMenu* edit);
    tracker::CPortExchange Exchange();
    // After an import: the tree item's page shows the new state; one undo step.
    void FinishImport(const QString& text, const RecordSnapshot& before);
    void PortEdited();
    void ActionEdited(CActionPage* page);
    // Stores the shown action page's record; with `evenIfIncomplete` also one the page has a problem with.
    void StoreAction(CActionPage* page, bool evenIfIncomplete);
    // An action page left (or saved) while a field was not valid yet keeps what was typed.
    void StorePendingAction();
    // The port node of an action node (or the node itself), with its key.
    tracker::TreeHandle PortOf(tracker::TreeHandle item) const;
    // Applies `edit` to every port at or below `item`, marks them changed and
    // rebuilds their action items.
    void EditPorts(tracker::TreeHandle item, const std::function<void(tracker::TreeItemData&)>& edit);
    void RebuildActions(tracker::TreeHandle port);
    // Makes what changed since `before` one undo step named `text`. Steps of
    // the same `mergeGroup` (page edits of one item) join into one.
    // Returns how many records the step changed.
    std::size_t PushEdit(const QString& text, const RecordSnapshot& before, int mergeGroup = 0);
    // Undo and redo: puts one side of the records back and lets the tree and the page follow.
    void RestoreRecords(const std::vector<RecordChange>& changes, bool before);
    // The title's unsaved mark follows the records.
    void UpdateModifiedMark();
    tracker::CKestrovaModuleTracker* TrackerOf(tracker::TreeHandle item) const;
    void RestorePlacement();
    void SavePlacement();
    void MinimiseToTray();

    frame::CMainFrame& mFrame;
    common::IUserPrompts& mPrompts;
    std::filesystem::path mPluginFolder;
    TreeImages mImages;
    CModuleView* mTreeView;
    QStackedWidget* mPages;
    CItemDetailsPage* mPage;
    CPortPage* mPortPage;
    std::map<std::int32_t, CActionPage*> mActionPages;
    std::map<std::int32_t, QWidget*> mKindPages;  // by node kind
    tracker::TreeHandle mEditedItem = 0;  // the node the editing page shows
    CStatusHistoryBar* mHistory;
    QSplitter* mSplitter;         // tree | page
    QSplitter* mOuterSplitter;    // (tree | page) over the history
    QLabel* mStatusLabel;
    QAction* mHistoryCommand = nullptr;
    QTimer mStatusTimer;
    std::unique_ptr<CSystemTray> mTray;  // exists from the first minimise on
    bool mAskBeforeClosing = true;
    bool mLedTestOn = false;
    QUndoStack* mUndo;
    int mEditSession = 1;  // page edits join while one item stays shown
    tracker::CPortExchangeBuffer mCopyBuffer;
    std::unique_ptr<CExchangePrompts> mDialogPrompts;
    tracker::IPortExchangePrompts* mExchangePrompts = nullptr;  // not owned
    QAction* mPasteOverwrite = nullptr;
    QAction* mPasteKeepName = nullptr;
    CActionPage* mPendingPage = nullptr;  // shown page with edits not stored yet (a field not valid yet)
};

}  // namespace app
