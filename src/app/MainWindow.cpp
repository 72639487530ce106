/*
 * Builds the main window: the module tree on the left, a stack of pages on the right (item
 * details, port page, monitor and logic pages keyed by item type, action pages keyed by action
 * type) and a status history below. Selecting a node stores any pending action edit, then loads
 * the matching page. Edits are written into the item map through Update, marked modified, and
 * pushed as undo steps that hold before and after copies of the changed records. Undo and redo go
 * through RestoreRecords. Closing stores the pending action, asks about unsaved changes and saves
 * the window placement.
 */
#include "MainWindow.h"

#include "ActionPage.h"
#include "AvionicsOutputPages.h"
#include "ApplicationLook.h"
#include "ExportDialogs.h"
#include "FsuipcInputPage.h"
#include "FsuipcOutputPage.h"
#include "InputActionPages.h"
#include "ItemDetailsPage.h"
#include "ItemInfoDlg.h"
#include "Md5SelfTest.h"
#include "ModulePictureDlg.h"
#include "ModuleView.h"
#include "OutputSweepDlg.h"
#include "PageMonitorFSUIPC.h"
#include "PageMonitorInternal.h"
#include "PageMonitorSimConnect.h"
#include "Pagelogicwizard.h"
#include "PortPage.h"
#include "PortSearchDlg.h"
#include "SettingsDlg.h"
#include "StatusHistoryBar.h"
#include "SystemTray.h"
#include "UpdateCommands.h"
#include "VariableInputPage.h"
#include "VariableOutputPage.h"

#include "common/StatusSink.h"
#include "common/StatusStrings.h"
#include "common/UserPrompts.h"
#include "device/KestrovaController.h"
#include "frame/MainFrame.h"
#include "platform/Folders.h"
#include "output/OutputPortType.h"
#include "tracker/ActionItems.h"
#include "tracker/ConfigFile.h"
#include "tracker/KestrovaModuleTracker.h"
#include "tracker/SwitchKey.h"
#include "tracker/TreeKey.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUndoStack>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace app {

namespace {

// The settings profile that holds the window placement; RestorePlacement and SavePlacement must
// open the same pair.
constexpr const char* kOrganisation = "Veltrane Limited";
constexpr const char* kApplication = "Kestrova KPM";
constexpr const char* kRestartQuestion =
    "For FSUIPC enable/disable setting change to take place you need to restart Kestrova KPM\n\n"
    "Close Kestrova KPM now?";

using Prompt = common::IUserPrompts;

// Modules, ports and actions keep a name of the user's in the configuration.
bool IsRenamable(const tracker::TreeItemData& item) {
    return item.enumTreeItemType == tracker::kItemModule || item.enumTreeItemType == tracker::kItemPort ||
           item.enumTreeItemType == tracker::kItemAction;
}

// The action types this program has pages for, as the add menus name them.
struct AddableType {
    std::int32_t type;
    const char* label;
};
// Each entry becomes one item of the port menu's "Add output action" submenu, in this order, and
// every type listed has a page made in the constructor.
constexpr AddableType kOutputTypes[] = {{tracker::kActionFsuipcOutput, "FSUIPC"},
                                        {tracker::kActionVariableOutput, "Internal variable"},
                                        {tracker::kActionPmSystemsOutput, "pmSystems"},
                                        {tracker::kActionAstOutput, "Aircraft Simulation Technology"},
                                        {tracker::kActionSimAvionicsFsuipcOutput, "Sim-Avionics FSUIPC"}};

bool IsInputPort(const tracker::TreeItemData& port) {
    // A switch-with-LED port gets the input menu whatever IsOutputPortType says of it; any type
    // that is not an output type counts as input.
    return port.nType == output::kPortSwitchLed || !output::IsOutputPortType(port.nType);
}

// Why the configuration file could not be written: what the failed write
// left in errno, else what the system says about the file or its folder.
std::string SaveProblem(const std::filesystem::path& path, int writeError) {
    // The errno left by the write comes first. Otherwise the file is checked for write access, or
    // its folder when the file does not exist, and the system's reason is reported.
    if (writeError != 0) return path.string() + ": " + std::strerror(writeError);
    std::error_code ec;
    const std::filesystem::path checked = std::filesystem::exists(path, ec) ? path : path.parent_path();
    if (::access(checked.c_str(), W_OK) != 0) return checked.string() + ": " + std::strerror(errno);
    // When access allows writing, only a generic message is left to report.
    return path.string() + " could not be written";
}

}  // namespace

CMainWindow::CMainWindow(frame::CMainFrame& frame, common::IUserPrompts& prompts, std::filesystem::path pluginFolder,
                         QWidget* parent)
    : QMainWindow(parent),
      mFrame(frame),
      mPrompts(prompts),
      mPluginFolder(pluginFolder.empty() ? platform::ProgramFolder() : std::move(pluginFolder)) {
    // "[*]" shows the unsaved mark while the configuration has unsaved edits.
    setWindowTitle(QStringLiteral("Kestrova Panel Manager[*]"));
    mUndo = new QUndoStack(this);
    // mExchangePrompts is a raw pointer into mDialogPrompts, so it stays valid only as long as
    // this window owns that object.
    mDialogPrompts = std::make_unique<CExchangePrompts>(mPrompts, this);
    mExchangePrompts = mDialogPrompts.get();
    setWindowIcon(mImages.ProgramIcon());

    mTreeView = new CModuleView(mFrame.Tree(), mImages);
    mTreeView->setObjectName(QStringLiteral("ModuleView"));
    mPage = new CItemDetailsPage(mImages, mPluginFolder);
    mPage->setObjectName(QStringLiteral("ItemPage"));
    mPortPage = new CPortPage();
    mPortPage->setObjectName(QStringLiteral("PortPage"));
    // Action pages are keyed by action type; ShowSelected picks one by the selected action's
    // nType.
    mActionPages[tracker::kActionFsuipcInput] = new CFsuipcInputPage();
    mActionPages[tracker::kActionFsuipcOutput] = new CFsuipcOutputPage();
    mActionPages[tracker::kActionVariableInput] = new CVariableInputPage(mPrompts);
    mActionPages[tracker::kActionVariableOutput] = new CVariableOutputPage(mPrompts);
    // The keystroke backend is fetched from mFrame each time a page calls the getter, not once
    // here.
    AddInputActionPages(mActionPages, {mPrompts, [this]() -> channels::IKeystrokeBackend& {
                                          return mFrame.KeystrokeBackend();
                                      }});
    // The three avionics output pages share one variable chooser built from the plug-in folder.
    const AvionicsChooser chooseVariable = AvionicsVariableChooser(mPluginFolder);
    mActionPages[tracker::kActionPmSystemsOutput] = new CPageActionOutputpmSystems(chooseVariable);
    mActionPages[tracker::kActionAstOutput] = new CPageActionOutputAST(chooseVariable);
    mActionPages[tracker::kActionSimAvionicsFsuipcOutput] = new CPageActionOutputSA(chooseVariable);
    mPages = new QStackedWidget();
    mPages->addWidget(mPage);
    mPages->addWidget(mPortPage);
    connect(mPortPage, &CPortPage::Edited, this, &CMainWindow::PortEdited);
    mKindPages[tracker::kItemMonitorFsuipc] = new CPageMonitorFSUIPC(mFrame.Items(), mFrame.Settings(), mFrame.Status());
    mKindPages[tracker::kItemMonitorVariables] = new CPageMonitorInternal(mFrame.Variables(), mPrompts);
    mKindPages[tracker::kItemMonitorSimConnect] = new CPageMonitorSimConnect([this] { return mFrame.SimConnect(); });
    mKindPages[tracker::kItemLogicProcessors] = new CPagelogicwizard(mPrompts);
    for (auto& [kind, page] : mKindPages) mPages->addWidget(page);
    for (auto& [type, page] : mActionPages) {
        mPages->addWidget(page);
        // The page pointer is captured, so each edit is stored for the page that sent it, not for
        // whichever page the stack shows.
        connect(page, &CActionPage::Edited, this, [this, page = page] { ActionEdited(page); });
        // A variable a page creates is registered with the frame's variables straight away.
        connect(page, &CActionPage::VariableCreated, this,
                [this](const std::string& name) { mFrame.Variables().RegisterVariable(name); });
    }
    mSplitter = new QSplitter(Qt::Horizontal);
    mSplitter->addWidget(mTreeView);
    mSplitter->addWidget(mPages);
    mSplitter->setStretchFactor(1, 1);
    // These starting sizes apply until RestorePlacement sets the saved ones.
    mSplitter->setSizes({300, 500});

    mHistory = new CStatusHistoryBar();
    // The history bar starts with the lines the status line already holds.
    mHistory->Load(mFrame.StatusLine().History());
    mOuterSplitter = new QSplitter(Qt::Vertical);
    mOuterSplitter->addWidget(mSplitter);
    mOuterSplitter->addWidget(mHistory);
    mOuterSplitter->setStretchFactor(0, 1);
    mOuterSplitter->setSizes({420, 160});
    setCentralWidget(mOuterSplitter);

    mStatusLabel = new QLabel();
    mStatusLabel->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(mStatusLabel, 1);
    mStatusLabel->setText(QString::fromStdString(common::StatusString(common::kIdReady)));

    // Single shot: kStatusTimeoutMs after the last restart, the label returns to the ready text in
    // its normal colour.
    mStatusTimer.setSingleShot(true);
    mStatusTimer.setInterval(kStatusTimeoutMs);
    connect(&mStatusTimer, &QTimer::timeout, this, [this] {
        mStatusLabel->setStyleSheet(QString());
        mStatusLabel->setText(QString::fromStdString(common::StatusString(common::kIdReady)));
    });

    CreateCommands();
    connect(mTreeView, &CModuleView::ItemSelected, this, &CMainWindow::ShowSelected);
    connect(mTreeView, &CModuleView::ContextMenuRequested, this, &CMainWindow::ShowContextMenu);
    connect(mTreeView, &CModuleView::RenameRequested, this, &CMainWindow::RenameItem);
    // The steps are kept by item key, so they outlive a board change (which
    // carries the edits across); a refresh or a removal of module data reads
    // the file afresh and starts the history again (see Refresh).
    connect(mUndo, &QUndoStack::indexChanged, this, &CMainWindow::UpdateModifiedMark);
    // A node may be renamed only when its record is of a kind that keeps a user name and there is
    // somewhere to write it: a keyed node, or an action node with an index into its port's list.
    mTreeView->SetRenamePolicy([this](tracker::TreeHandle item) {
        const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
        const auto* node = mFrame.Tree().Get(item);
        return record && node && IsRenamable(*record) && (!node->key.empty() || node->actionIndex >= 0);
    });
    mTreeView->SetToolTipPolicy([this](tracker::TreeHandle item) { return PortPlace(item); });
    // Placement is restored after CreateCommands, because ToggleStatusHistory uses mHistoryCommand
    // and restoreState needs the named toolbar to exist.
    RestorePlacement();
    // From here on, status texts are shown in this window.
    mFrame.StatusLine().SetView(this);
    // Loads the page for whatever the tree has selected at start.
    ShowSelected(mFrame.Tree().Selection());
}

CMainWindow::~CMainWindow() {
    // The view is detached first, so status posted during teardown never reaches a half-destroyed
    // window.
    mFrame.StatusLine().SetView(nullptr);
    // The undo stack clears itself when it goes, after this window is gone,
    // and says so: nobody here listens any more.
    disconnect(mUndo, nullptr, this, nullptr);
    // The panes go while this window is still whole: a dying tree widget
    // still reports selection changes, and those land here.
    delete takeCentralWidget();
}

void CMainWindow::CreateCommands() {
    // Each command gets an object name so it can be found by name; an empty key sequence leaves it
    // without a shortcut.
    auto command = [this](const char* name, const QString& text, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* save = command("save", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), &CMainWindow::Save);
    file->addAction(save);
    file->addSeparator();
    file->addAction(command("exit", QStringLiteral("E&xit"), QKeySequence(), &QWidget::close));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Not the stack's own actions: a step must wait while a reload rebuilds the records.
    QAction* undo = command("undo", QStringLiteral("&Undo"), QKeySequence::Undo, &CMainWindow::Undo);
    // Redo is given Ctrl+Shift+Z explicitly rather than the platform's standard redo keys.
    QAction* redo = command("redo", QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                            &CMainWindow::Redo);
    // Example: an undo text of "Edit port" makes the item read "&Undo Edit port"; an empty text
    // restores plain "&Undo".
    const auto follow = [](QAction* action, const QString& name) {
        return [action, name](const QString& step) {
            action->setText(step.isEmpty() ? name : name + QLatin1Char(' ') + step);
        };
    };
    // Both commands start disabled, because the stack signals only when its state changes.
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(mUndo, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(mUndo, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    connect(mUndo, &QUndoStack::undoTextChanged, undo, follow(undo, QStringLiteral("&Undo")));
    connect(mUndo, &QUndoStack::redoTextChanged, redo, follow(redo, QStringLiteral("&Redo")));
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    CreateExchangeCommands(edit);
    edit->addSeparator();
    edit->addAction(command("clearactions", QStringLiteral("Clear actions"), QKeySequence(),
                            [this] { ClearActions(mFrame.Tree().Selection()); }));
    QAction* search = command("search", QStringLiteral("Search for a port name..."),
                              QKeySequence(Qt::CTRL | Qt::Key_F), &CMainWindow::SearchForPort);
    edit->addAction(search);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QToolBar* toolbar = addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    // The toolbar's own toggle action keeps the menu check and the toolbar's visibility in step.
    QAction* showToolbar = toolbar->toggleViewAction();
    showToolbar->setText(QStringLiteral("&Toolbar"));
    view->addAction(showToolbar);
    mHistoryCommand = new QAction(QStringLiteral("Status &Message History"), this);
    mHistoryCommand->setObjectName(QStringLiteral("history"));
    mHistoryCommand->setCheckable(true);
    // Checked at start; RestorePlacement may turn it off from the saved profile.
    mHistoryCommand->setChecked(true);
    connect(mHistoryCommand, &QAction::toggled, this, &CMainWindow::ToggleStatusHistory);
    view->addAction(mHistoryCommand);
    auto* showStatusBar = new QAction(QStringLiteral("&Status Bar"), this);
    showStatusBar->setCheckable(true);
    showStatusBar->setChecked(true);
    connect(showStatusBar, &QAction::toggled, statusBar(), &QWidget::setVisible);
    view->addAction(showStatusBar);
    view->addAction(command("logicprocessors", QStringLiteral("&Logic Processors"), QKeySequence(),
                            &CMainWindow::ShowLogicProcessors));
    FillApplicationLookMenu(view->addMenu(QStringLiteral("Application &Look")));
    view->addSeparator();
    QAction* refresh = command("refresh", QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F5), &CMainWindow::Refresh);
    view->addAction(refresh);
    // F2 renames whatever is selected; the tree offers it per item.
    auto* rename = new QAction(this);
    rename->setShortcut(QKeySequence(Qt::Key_F2));
    connect(rename, &QAction::triggered, this, [this] { mTreeView->BeginRename(mFrame.Tree().Selection()); });
    addAction(rename);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* options =
        command("options", QStringLiteral("&Options..."), QKeySequence(Qt::CTRL | Qt::Key_O), &CMainWindow::Options);
    tools->addAction(options);
    tools->addAction(command("checkupdates", QStringLiteral("Check for software &updates"),
                             QKeySequence(Qt::CTRL | Qt::Key_U), [this] {
                                 // The window closes when the update check asks for it.
                                 if (UpdateCommands::CheckForUpdates(mFrame, mPrompts, mPluginFolder, this)) close();
                             }));
    tools->addAction(command("downloadimport", QStringLiteral("&Download Import Files"),
                             QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
                                 UpdateCommands::DownloadImportFiles(mFrame, mPrompts, mPluginFolder, this);
                             }));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(command("md5", QStringLiteral("Check MD5 processor"), QKeySequence(), &CMainWindow::CheckMd5));
    QAction* about = command("about", QStringLiteral("&About Kestrova KPM..."), QKeySequence(), &CMainWindow::About);
    help->addAction(about);

    save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    search->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    options->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    about->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addAction(save);
    toolbar->addAction(search);
    toolbar->addAction(options);
    toolbar->addAction(about);
}

// The menu is built from the kind of the clicked item. A click on empty space (no item) is treated
// like the root, and an item without a record gets kind 0 and only the entries meant for no item.
void CMainWindow::ShowContextMenu(tracker::TreeHandle item, const QPoint& globalPos) {
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
    const int kind = record ? record->enumTreeItemType : 0;
    if (!item || kind == tracker::kItemRoot) {
        menu.addAction(QStringLiteral("Reload all devices"), this, &CMainWindow::Refresh);
    }
    if (record && kind == tracker::kItemModule) {
        QAction* ledTest = menu.addAction(QStringLiteral("LED Test All"), this, &CMainWindow::LedTestAll);
        ledTest->setCheckable(true);
        ledTest->setChecked(mLedTestOn);
        menu.addAction(QStringLiteral("Locate LED via Sweep"), this, &CMainWindow::LocateLedViaSweep);
        // Shown only for a module whose tracker is found and has switches; the check mark reflects
        // the tracker's current mode.
        if (auto* tracker = TrackerOf(item); tracker && tracker->HasSwitches()) {
            QAction* locate = menu.addAction(QStringLiteral("Locate Input Mode"), this,
                                             [this, item] { ToggleInputLocate(item); });
            locate->setCheckable(true);
            locate->setChecked(tracker->InputLocate());
        }
    }
    if (!item || kind == tracker::kItemRoot || kind == tracker::kItemModule) {
        menu.addAction(QStringLiteral("Search for port name..."), this, &CMainWindow::SearchForPort);
    }
    if (!item || kind == tracker::kItemRoot) menu.addAction(QStringLiteral("About..."), this, &CMainWindow::About);
    if (record && kind == tracker::kItemModule) {
        menu.addAction(QStringLiteral("Rename Module"), this, [this, item] { mTreeView->BeginRename(item); });
        // The board product (high byte, low byte) names the plug-in that holds the picture.
        if (const std::int32_t product = record->nModuleProductID; product > 0 && product <= 0xFFFF) {
            // The name is captured by value, because the record is gone by the time the entry is
            // chosen.
            menu.addAction(QStringLiteral("Display Picture"), this, [this, product, name = record->strItemDisplayName] {
                CModulePictureDlg dialog(QString::fromStdString(name), mPluginFolder,
                                         static_cast<std::uint8_t>(product >> 8), static_cast<std::uint8_t>(product),
                                         this);
                dialog.exec();
            });
        }
        menu.addAction(QStringLiteral("Clear All Data"), this, [this, item] { ClearAllData(item); });
        menu.addAction(QStringLiteral("Clear Actions"), this, [this, item] { ClearActions(item); });
        AddExchangeMenus(menu, item, kind);
    }
    if (record && kind == tracker::kItemPort) {
        menu.addAction(QStringLiteral("Rename port"), this, [this, item] { mTreeView->BeginRename(item); });
        AddActionMenus(menu, item, *record);
        if (output::IsOutputPortType(record->nType)) {
            // The triggered flag carries the new checked state, so the entry switches
            // identification on and off.
            QAction* identify = menu.addAction(QStringLiteral("Identify output"), this,
                                               [this, item](bool on) { SetIdentify(item, on); });
            identify->setCheckable(true);
            identify->setChecked(record->bIdentify);
        }
        AddExchangeMenus(menu, item, kind);
        menu.addAction(QStringLiteral("Clear actions"), this, [this, item] { ClearActions(item); });
    }
    if (record && kind == tracker::kItemPortGroup) {
        menu.addAction(QStringLiteral("Clear actions"), this, [this, item] { ClearActions(item); });
        menu.addAction(QStringLiteral("Locate LED via sweep"), this, &CMainWindow::LocateLedViaSweep);
    }
    if (record && kind == tracker::kItemAction) {
        menu.addAction(QStringLiteral("Rename action"), this, [this, item] { mTreeView->BeginRename(item); })
            ->setShortcut(QKeySequence(Qt::Key_F2));
        menu.addAction(QStringLiteral("Delete current action"), this, [this, item] { DeleteAction(item); });
    }
    if (record && kind == tracker::kItemMissingModule) {
        menu.addAction(QStringLiteral("Remove Module Data"), this, [this, item] { RemoveModuleData(item); });
    }
    if (record) menu.addAction(QStringLiteral("Item Details..."), this, &CMainWindow::ShowItemDetails);
    // A kind with no entries shows no menu at all.
    if (!menu.isEmpty()) menu.exec(globalPos);
}

void CMainWindow::AddActionMenus(QMenu& menu, tracker::TreeHandle port, const tracker::TreeItemData& record) {
    if (IsInputPort(record)) {
        QMenu* input = menu.addMenu(QStringLiteral("Add input action"));
        // Each input type is offered twice, once for Down and once for Up, labelled like "<type
        // label> - Down".
        for (const std::int32_t type : InputActionTypes()) {
            for (const std::int32_t direction : {tracker::kDirectionDown, tracker::kDirectionUp}) {
                input->addAction(QStringLiteral("%1 - %2").arg(QString::fromLatin1(tracker::ActionTypeLabel(type)),
                                                               QString::fromLatin1(tracker::DirectionLabel(direction))),
                                 this, [this, port, type, direction] { AddAction(port, type, direction); });
            }
        }
    }
    if (output::IsOutputPortType(record.nType)) {
        QMenu* outputs = menu.addMenu(QStringLiteral("Add output action"));
        for (const AddableType& entry : kOutputTypes) {
            outputs->addAction(QString::fromLatin1(entry.label), this, [this, port, type = entry.type] {
                // Output actions always get the output direction.
                AddAction(port, type, tracker::kDirectionOutput);
            });
        }
    }
}

// The pending action of the previous item is stored before any record is read, so the new page
// shows stored data. mEditedItem is reset and mEditSession bumped, so edits made on the new page
// are never tagged with the previous item's session.
void CMainWindow::ShowSelected(tracker::TreeHandle item) {
    const auto* node = mFrame.Tree().Get(item);
    StorePendingAction();
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
    mEditedItem = 0;
    ++mEditSession;
    UpdateModifiedMark();
    // Only a keyed port opens the port page; an unkeyed one falls through to the details page.
    if (record && node && record->enumTreeItemType == tracker::kItemPort && !node->key.empty()) {
        mPortPage->Load(*record);
        mEditedItem = item;
        mPages->setCurrentWidget(mPortPage);
        return;
    }
    // An action node's own record holds just its one action. The node opens only when a page
    // exists for that action's type.
    if (record && node && node->actionIndex >= 0 && record->actions.size() == 1) {
        if (CActionPage* page = ActionPage(record->actions.front().nType)) {
            page->Load(record->actions.front(), mFrame.Variables().Names());
            mEditedItem = item;
            mPages->setCurrentWidget(page);
            return;
        }
    }
    // Monitor and logic items have their own pages. Anything else goes to the details page, with
    // its child count as the port count.
    if (QWidget* page = record ? KindPage(record->enumTreeItemType) : nullptr) {
        mPages->setCurrentWidget(page);
        return;
    }
    mPage->Show(record, node ? node->image : tracker::TreeImage::Root, node ? mFrame.Tree().Children(item).size() : 0);
    mPages->setCurrentWidget(mPage);
}

QWidget* CMainWindow::KindPage(std::int32_t kind) const {
    auto it = mKindPages.find(kind);
    return it == mKindPages.end() ? nullptr : it->second;
}

// Clearing mEditedItem means stray edits on other pages find no item to store into.
void CMainWindow::ShowLogicProcessors() {
    mEditedItem = 0;
    mPages->setCurrentWidget(KindPage(tracker::kItemLogicProcessors));
}

QString CMainWindow::PortPlace(tracker::TreeHandle item) const {
    const auto* node = mFrame.Tree().Get(item);
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
    if (!node || !record || record->enumTreeItemType != tracker::kItemPort) return {};
    // A port keeps telling which LED or switch of the board it is after it got a name of its own.
    QString place;
    // Example: a port on an output type with LED segment 12 reads "<name> (LED 12)". Otherwise a
    // positive switch number from its X and Y properties is used, and any description follows on a
    // new line.
    if (const int led = record->Property(tracker::kPropLedSegment); led >= 0 && output::IsOutputPortType(record->nType)) {
        place = QStringLiteral("LED %1").arg(led);
    } else if (const int number = tracker::SwitchNumberAt(record->Property(tracker::kPropSwitchX),
                                                           record->Property(tracker::kPropSwitchY));
               number > 0) {
        place = QStringLiteral("Switch %1").arg(number);
    }
    QString tip = QString::fromStdString(record->strItemDisplayName);
    if (!place.isEmpty()) tip += QStringLiteral(" (%1)").arg(place);
    if (!record->strDescription.empty()) tip += QLatin1Char('\n') + QString::fromStdString(record->strDescription);
    return tip;
}

CActionPage* CMainWindow::ActionPage(std::int32_t type) const {
    auto it = mActionPages.find(type);
    return it == mActionPages.end() ? nullptr : it->second;
}

QWidget* CMainWindow::CurrentPage() const { return mPages->currentWidget(); }

void CMainWindow::PortEdited() {
    const auto* node = mFrame.Tree().Get(mEditedItem);
    if (!node || node->key.empty()) return;
    constexpr std::uint32_t kFlashFlags = tracker::kFlagFlashFast | tracker::kFlagFlashSlow;
    std::string name;
    bool flashTurnedOff = false;
    tracker::TreeItemData edited;
    // The snapshot is taken before the update so PushEdit can tell which records this edit
    // changed.
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    mFrame.Items().Update(node->key, [&](tracker::TreeItemData& record) {
        const bool flashed = (record.dwFlags & kFlashFlags) != 0;
        mPortPage->Apply(record);
        record.bModified = true;
        // True only when the flags had a flash bit before the edit and have none after it.
        flashTurnedOff = flashed && (record.dwFlags & kFlashFlags) == 0;
        name = record.strItemDisplayName;
        // The copy is made inside the callback, so StopFlashing receives the record as updated.
        edited = record;
    });
    // A port that was blinking when its flash option went would otherwise stay
    // lit or dark where the blink left it.
    if (flashTurnedOff) mFrame.StopFlashing(edited);
    // An empty name leaves the tree with the one it had.
    if (!name.empty() && name != node->text) mFrame.Tree().SetText(mEditedItem, name);
    // The step is tagged with the current edit session, which changes with every selection.
    PushEdit(QStringLiteral("Edit port"), before, mEditSession);
}

// The identify flag is changed without marking the record modified and without an undo step; the
// frame then adds or removes the port from identification.
void CMainWindow::SetIdentify(tracker::TreeHandle port, bool on) {
    const auto* node = mFrame.Tree().Get(port);
    if (!node || node->key.empty()) return;
    tracker::TreeItemData updated;
    const bool found = mFrame.Items().Update(node->key, [&](tracker::TreeItemData& record) {
        record.bIdentify = on;
        updated = record;
    });
    if (!found) return;
    if (on) {
        mFrame.AddIdentify(updated);
    } else {
        mFrame.RemoveIdentify(updated);
    }
}

void CMainWindow::ActionEdited(CActionPage* page) { StoreAction(page, false); }

void CMainWindow::StorePendingAction() {
    // The exchange clears mPendingPage before storing, so a store started from inside cannot
    // handle the same page twice.
    if (CActionPage* page = std::exchange(mPendingPage, nullptr)) StoreAction(page, true);
}

void CMainWindow::StoreAction(CActionPage* page, bool evenIfIncomplete) {
    // Half-typed, the action would be run as it stands (an offset without its
    // type fills the message history on every output pass).
    if (!evenIfIncomplete && !page->Problem().isEmpty()) {
        // An incomplete action stays pending until the selection changes, a save or a close, where
        // it is stored even with its problem.
        mPendingPage = page;
        return;
    }
    mPendingPage = nullptr;
    tracker::CConfigTree& tree = mFrame.Tree();
    auto* node = tree.Get(mEditedItem);
    const auto* portNode = node ? tree.Get(node->parent) : nullptr;
    // Only an action node under a keyed port can be stored.
    if (!node || node->actionIndex < 0 || !portNode || portNode->key.empty()) return;
    const tracker::ActionRecord action = page->Record();
    const auto index = static_cast<std::size_t>(node->actionIndex);
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    bool stored = false;
    mFrame.Items().Update(portNode->key, [&](tracker::TreeItemData& record) {
        // The index must exist and the type must match, so a node that no longer fits its port's
        // list stores nothing.
        if (index >= record.actions.size() || record.actions[index].nType != action.nType) return;
        record.actions[index] = action;
        record.bModified = true;
        stored = true;
    });
    if (!stored) return;
    // The node's own copy is kept in step, because ItemRecord returns it for the unkeyed action
    // node.
    node->ownData.actions = {action};
    PushEdit(QStringLiteral("Edit action"), before, mEditSession);
}

tracker::TreeHandle CMainWindow::PortOf(tracker::TreeHandle item) const {
    const auto* node = mFrame.Tree().Get(item);
    // An action node maps to its port; every other node maps to itself.
    if (node && node->actionIndex >= 0) return node->parent;
    return item;
}

void CMainWindow::RebuildActions(tracker::TreeHandle port) {
    const auto* node = mFrame.Tree().Get(port);
    if (!node || node->key.empty()) return;
    if (const auto record = mFrame.Items().Find(node->key)) {
        // The port's action child nodes are rebuilt from the stored record.
        tracker::RebuildActionItems(mFrame.Tree(), port, *record, &mFrame.Variables());
    }
}

// Applies edit to one port, or recursively to every port below a module or group. Action nodes end
// the walk.
void CMainWindow::EditPorts(tracker::TreeHandle item, const std::function<void(tracker::TreeItemData&)>& edit) {
    const auto* node = mFrame.Tree().Get(item);
    if (!node) return;
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
    if (record && record->enumTreeItemType == tracker::kItemPort && !node->key.empty()) {
        mFrame.Items().Update(node->key, [&](tracker::TreeItemData& port) {
            edit(port);
            port.bModified = true;
        });
        if (const auto changed = mFrame.Items().Find(node->key); changed && !changed->strItemDisplayName.empty()) {
            mFrame.Tree().SetText(item, changed->strItemDisplayName);
        }
        RebuildActions(item);
        return;
    }
    if (node->actionIndex >= 0) return;
    // The children are copied first, because the edit rebuilds nodes in the tree while the walk
    // goes on.
    for (tracker::TreeHandle child : std::vector<tracker::TreeHandle>(mFrame.Tree().Children(item))) {
        EditPorts(child, edit);
    }
}

tracker::CKestrovaModuleTracker* CMainWindow::TrackerOf(tracker::TreeHandle item) const {
    // Walks up through the parents until a module record is found.
    for (tracker::TreeHandle at = item; at; at = mFrame.Tree().Parent(at)) {
        const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), at);
        if (record && record->enumTreeItemType == tracker::kItemModule) {
            return mFrame.FindTracker(record->szModuleSerialNumber);
        }
    }
    return nullptr;
}

void CMainWindow::Refresh() {
    // Undo history is cleared only when the refresh took place, since the records are then read
    // afresh.
    if (mFrame.Refresh()) mUndo->clear();
}

void CMainWindow::LedTestAll(bool on) {
    mLedTestOn = on;
    mFrame.LedTest(on);
}

void CMainWindow::LocateLedViaSweep() {
    auto* tracker = TrackerOf(mFrame.Tree().Selection());
    const std::string serial = tracker ? tracker->SerialNumber() : std::string();
    // Without a tracker, runOnBoard stays empty and the dialog gets no board to run on.
    COutputSweep::BoardRunner runOnBoard;
    if (tracker) {
        runOnBoard = [frame = &mFrame, serial](COutputSweep::ControllerWork work) {
            frame->RunOnController(serial, std::move(work));
        };
    }
    {
        // The dialog is scoped so it is gone before the follow-up work is queued.
        COutputSweep dialog(runOnBoard, this);
        dialog.exec();
    }
    if (!tracker) return;
    // Queued behind the dialog's stop: select the port of the LED left lit.
    mFrame.RunOnController(serial, [frame = &mFrame, serial](device::CKestrovaController& controller) {
        const int led = controller.LastLedTestLed();
        if (led < 0) return;
        // Example: if LED 7 was left lit on board S, the port keyed by serial S, the LED key class
        // and index 7 is selected.
        frame->LocateItem(tracker::MakeTreeKey(serial, tracker::KeyClassForPortType(output::kPortLed), led, 0));
    });
}

void CMainWindow::ToggleInputLocate(tracker::TreeHandle module) {
    if (auto* tracker = TrackerOf(module)) tracker->SetInputLocate(!tracker->InputLocate());
}

bool CMainWindow::AddAction(tracker::TreeHandle port, std::int32_t type, std::int32_t direction) {
    const auto* node = mFrame.Tree().Get(port);
    // An unkeyed node or a type without a page fails, so no action is added that cannot be edited.
    if (!node || node->key.empty() || !ActionPage(type)) return false;
    std::size_t index = 0;
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    const bool added = mFrame.Items().Update(node->key, [&](tracker::TreeItemData& record) {
        record.actions.push_back(NewAction(type, direction));
        record.bModified = true;
        // The new action is last, and its index is also the position of its child node after the
        // rebuild, which is used below to select it.
        index = record.actions.size() - 1;
    });
    if (!added) return false;
    RebuildActions(port);
    mFrame.Tree().Expand(port);
    PushEdit(QStringLiteral("Add action"), before);
    const auto& children = mFrame.Tree().Children(port);
    // Selecting the new child loads its page, so the user can edit it straight away.
    if (index < children.size()) mFrame.Tree().Select(children[index]);
    return true;
}

bool CMainWindow::DeleteAction(tracker::TreeHandle action) {
    const auto* node = mFrame.Tree().Get(action);
    if (!node || node->actionIndex < 0) return false;
    const tracker::TreeHandle port = node->parent;
    const auto* portNode = mFrame.Tree().Get(port);
    if (!portNode || portNode->key.empty()) return false;
    const auto index = static_cast<std::size_t>(node->actionIndex);
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    bool deleted = false;
    mFrame.Items().Update(portNode->key, [&](tracker::TreeItemData& record) {
        if (index >= record.actions.size()) return;
        // Later actions shift down by one; the rebuild renumbers their nodes.
        record.actions.erase(record.actions.begin() + static_cast<std::ptrdiff_t>(index));
        record.bModified = true;
        deleted = true;
    });
    if (!deleted) return false;
    RebuildActions(port);
    PushEdit(QStringLiteral("Delete action"), before);
    mFrame.Tree().Select(port);
    return true;
}

void CMainWindow::ClearActions(tracker::TreeHandle item) {
    const tracker::TreeHandle target = PortOf(item);
    if (!mFrame.Tree().Get(target)) return;
    // No question first: the whole clear is one step of Edit -> Undo.
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    EditPorts(target, [](tracker::TreeItemData& port) { port.actions.clear(); });
    // PushEdit returns how many records changed. Example: clearing a module with three ports that
    // held actions reports 3, while a single port posts no message.
    const std::size_t cleared = PushEdit(QStringLiteral("Clear actions"), before);
    if (cleared > 1) {
        mFrame.PostStatusText(common::kStatusInfo, "Cleared the actions of %zu ports (Edit - Undo brings them back)",
                              cleared);
    }
    mFrame.Tree().Select(target);
}

void CMainWindow::ClearAllData(tracker::TreeHandle module) {
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    EditPorts(module, [](tracker::TreeItemData& port) {
        port.actions.clear();
        port.strDescription.clear();
        port.dwFlags = 0;
        // Only the blank value property is erased; the switch and LED properties stay.
        port.portProperties.erase(tracker::kPropBlankValue);
    });
    PushEdit(QStringLiteral("Clear all data"), before);
    mFrame.Tree().Select(module);
}

QString CMainWindow::StatusText() const { return mStatusLabel->text(); }

void CMainWindow::ShowStatus(const std::string& text, int kind, bool restartTimer, bool addToHistory) {
    // The text is trimmed so trailing line breaks do not show, and the same trimmed text goes to
    // the history.
    QString shown = QString::fromStdString(text).trimmed();
    mStatusLabel->setText(shown);
    mStatusLabel->setStyleSheet(common::IsErrorKind(kind) ? QStringLiteral("color: #b00000;") : QString());
    if (restartTimer) mStatusTimer.start();
    if (addToHistory) mHistory->Add(shown, kind);
}

void CMainWindow::Save() {
    StorePendingAction();
    int changed = 0;
    // Counts the modified records for the message; none means no file write at all.
    for (const auto& item : mFrame.Items().Items()) changed += item->bModified ? 1 : 0;
    const std::string path = mFrame.ConfigPath().string();
    if (changed == 0) {
        mFrame.PostStatusText(common::kStatusInfo, "Nothing to save: %s is up to date", path.c_str());
        UpdateModifiedMark();
        return;
    }
    std::string problem;
    try {
        // errno is zeroed so a leftover value is not taken as the cause of this write's failure.
        errno = 0;
        if (!mFrame.SaveConfiguration()) {
            const int writeError = errno;
            problem = SaveProblem(mFrame.ConfigPath(), writeError);
        }
    } catch (const std::exception& error) {
        // A file that cannot even be read (a folder in its place, say) must not end the program.
        problem = path + ": " + error.what();
    }
    if (problem.empty()) {
        // The shown page says whether its item changed since the last save.
        ShowSelected(mFrame.Tree().Selection());
        mFrame.PostStatusText(common::kStatusInfo, "Saved %d changed item%s to %s", changed, changed == 1 ? "" : "s",
                              path.c_str());
    } else {
        mFrame.PostStatusText(common::kStatusError, "Not saved: %s", problem.c_str());
    }
    UpdateModifiedMark();
}

// While a reload rebuilds the records a step would be lost: it waits.
void CMainWindow::Undo() {
    if (!mFrame.IsReloading()) mUndo->undo();
}

void CMainWindow::Redo() {
    if (!mFrame.IsReloading()) mUndo->redo();
}

std::size_t CMainWindow::PushEdit(const QString& text, const RecordSnapshot& before, int mergeGroup) {
    // ChangesSince compares the snapshot with the current map. When nothing changed, no step is
    // pushed, but the mark is still refreshed.
    std::vector<RecordChange> changes = ChangesSince(before, mFrame.Items());
    const std::size_t count = changes.size();
    if (!changes.empty()) {
        mUndo->push(new CEditCommand(
            text, std::move(changes),
            [this](const std::vector<RecordChange>& records, bool undo) { RestoreRecords(records, undo); },
            mergeGroup));
    }
    UpdateModifiedMark();
    return count;
}

void CMainWindow::RestoreRecords(const std::vector<RecordChange>& changes, bool before) {
    // Undo goes back past what the page holds but has not stored.
    mPendingPage = nullptr;
    tracker::CConfigTree& tree = mFrame.Tree();
    const tracker::TreeHandle selected = tree.Selection();
    tracker::TreeHandle first = 0;
    for (const RecordChange& change : changes) {
        // before is true for undo: the record goes back to its earlier state.
        const tracker::TreeItemData& wanted = before ? *change.before : *change.after;
        tracker::TreeItemData restored;
        const bool found = mFrame.Items().Update(change.key, [&](tracker::TreeItemData& record) {
            CopyConfiguration(wanted, record);
            // Saved or not since, the file must get this state with the next save.
            record.bModified = true;
            restored = record;
        });
        if (!found) continue;
        // A port that blinked until now would stay lit or dark where the blink left it.
        constexpr std::uint32_t kFlashFlags = tracker::kFlagFlashFast | tracker::kFlagFlashSlow;
        const tracker::TreeItemData& left = before ? *change.after : *change.before;
        // Example: undoing an edit that turned flashing on restores a record without flash bits
        // while the port was blinking, so the blink is stopped.
        if ((left.dwFlags & kFlashFlags) != 0 && (restored.dwFlags & kFlashFlags) == 0) mFrame.StopFlashing(restored);
        const tracker::TreeHandle node = tree.FindByKey(change.key);
        if (!node) continue;
        if (!first) first = node;
        if (!restored.strItemDisplayName.empty()) tree.SetText(node, restored.strItemDisplayName);
        // A port's action nodes are rebuilt, since its action list may differ from the one shown.
        if (restored.enumTreeItemType == tracker::kItemPort) RebuildActions(node);
    }
    // Rebuilt action items have new handles: fall back to the changed item.
    if (tree.Get(selected)) {
        ShowSelected(selected);
    } else if (first) {
        tree.Select(first);
    }
    UpdateModifiedMark();
}

void CMainWindow::UpdateModifiedMark() { setWindowModified(mFrame.HasUnsavedChanges()); }

void CMainWindow::Options() {
    // The old value is compared after the dialog closes, to know whether the restart question is
    // needed.
    const bool fsuipcWasDisabled = mFrame.Settings().GetBool("fsuipcdisabled");
    CSettingsDlg dialog(mFrame.Settings(), mFrame.ConfigPath(), mPrompts, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Logging and the simulator connection apply at once; only the "fsuipcdisabled" change needs a
    // restart.
    mFrame.ApplyLoggingSetting();
    mFrame.ApplySimConnectSetting();
    if (mFrame.Settings().GetBool("fsuipcdisabled") != fsuipcWasDisabled &&
        mPrompts.MessageBox(kRestartQuestion, Prompt::Icon::Question, Prompt::Buttons::YesNo) == Prompt::Answer::Yes) {
        close();
    }
}

void CMainWindow::ToggleStatusHistory(bool visible) {
    mHistory->setVisible(visible);
    // The check avoids calling setChecked when it already matches, which would re-enter this
    // method through the toggled signal.
    if (mHistoryCommand->isChecked() != visible) mHistoryCommand->setChecked(visible);
}

void CMainWindow::SearchForPort() {
    CPortSearchDlg dialog(mFrame.Items(), mPrompts, this);
    // The dialog stays open when the chosen key has no tree node.
    connect(&dialog, &CPortSearchDlg::PortChosen, this, [this, &dialog](const std::string& key) {
        if (tracker::TreeHandle item = mFrame.Tree().FindByKey(key)) {
            mFrame.Tree().Select(item);
            dialog.accept();
        }
    });
    dialog.exec();
}

void CMainWindow::CheckMd5() {
    const Md5SelfTestResult result = RunMd5SelfTest();
    mPrompts.MessageBox(result.message, result.working ? Prompt::Icon::Information : Prompt::Icon::Error,
                        Prompt::Buttons::Ok);
}

void CMainWindow::About() {
    // Without a visible window, the box gets no parent rather than an invisible one.
    QMessageBox::about(isVisible() ? this : nullptr, QStringLiteral("About Kestrova KPM"),
                       QStringLiteral("<b>Kestrova Panel Manager</b><br>Version %1<br><br>"
                                      "Connects USB IO boards to the flight simulator.<br><br>"
                                      "Copyright &copy; Veltrane Limited")
                           .arg(QStringLiteral(KESTROVA_VERSION)));
}

void CMainWindow::ShowItemDetails() {
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), mFrame.Tree().Selection());
    if (!record) return;
    CItemInfoDlg dialog(*record, this);
    dialog.exec();
}

bool CMainWindow::RenameItem(tracker::TreeHandle item, const std::string& text) {
    auto* node = mFrame.Tree().Get(item);
    if (node && node->actionIndex >= 0) {
        // An action's name lives in its port's list.
        const auto* portNode = mFrame.Tree().Get(node->parent);
        if (!portNode || portNode->key.empty() || text == node->text) return false;
        const auto index = static_cast<std::size_t>(node->actionIndex);
        tracker::ActionRecord renamed;
        const RecordSnapshot before = TakeSnapshot(mFrame.Items());
        bool done = false;
        mFrame.Items().Update(portNode->key, [&](tracker::TreeItemData& record) {
            // An index outside the port's list renames nothing, and the call returns false.
            if (index >= record.actions.size()) return;
            record.actions[index].strDisplayName = text;
            record.bModified = true;
            renamed = record.actions[index];
            done = true;
        });
        if (!done) return false;
        node->ownData.actions = {renamed};
        // An empty name gives the action its numbered name back.
        mFrame.Tree().SetText(item, tracker::ActionItemText(renamed, node->actionIndex + 1));
        PushEdit(QStringLiteral("Rename action"), before);
        if (mFrame.Tree().Selection() == item) ShowSelected(item);
        return true;
    }
    // An empty name would leave nothing to click on; the old name stays.
    if (!node || node->key.empty() || text.empty() || text == node->text) return false;
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    const bool renamed = mFrame.Items().Update(node->key, [&](tracker::TreeItemData& record) {
        // Records of other kinds are left unchanged; the check after the update then rejects the
        // rename.
        if (!IsRenamable(record)) return;
        record.strItemDisplayName = text;
        record.bModified = true;
    });
    const auto record = mFrame.Items().Find(node->key);
    // The rename counts only when the stored record now carries the new text.
    if (!renamed || !record || record->strItemDisplayName != text) return false;
    mFrame.Tree().SetText(item, text);
    PushEdit(QStringLiteral("Rename"), before);
    if (mFrame.Tree().Selection() == item) ShowSelected(item);
    return true;
}

void CMainWindow::RemoveModuleData(tracker::TreeHandle item) {
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
    if (!record || record->enumTreeItemType != tracker::kItemMissingModule) return;
    mFrame.RemoveModuleData(record->szModuleSerialNumber, record->strItemDisplayName);
    // While the removal reloads the records, the old undo steps are dropped.
    if (mFrame.IsReloading()) mUndo->clear();
}

void CMainWindow::CloseForSignal() {
    StorePendingAction();
    // No question is asked: unsaved changes are saved straight away and the window closes without
    // the prompt.
    if (mFrame.HasUnsavedChanges()) mFrame.SaveConfiguration();
    mAskBeforeClosing = false;
    close();
}

void CMainWindow::closeEvent(QCloseEvent* event) {
    StorePendingAction();
    if (mAskBeforeClosing && mFrame.HasUnsavedChanges()) {
        // Yes closes only if saving succeeds; No closes and keeps the unsaved changes out of the
        // file; Cancel keeps the window open.
        switch (mPrompts.MessageBox(tracker::kSaveChangesQuestion, Prompt::Icon::Question,
                                    Prompt::Buttons::YesNoCancel)) {
        case Prompt::Answer::Yes:
            if (!mFrame.SaveConfiguration()) {
                event->ignore();
                return;
            }
            break;
        case Prompt::Answer::Cancel:
            event->ignore();
            return;
        default:
            break;
        }
    }
    SavePlacement();
    // From here on texts posted by other threads are dropped.
    mFrame.BeginClosing();
    mStatusTimer.stop();
    // The tray icon goes with the window.
    mTray.reset();
    event->accept();
    // Closed is emitted only once the close has been accepted.
    emit Closed();
}

void CMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The page takes what a wider window adds, but the tree keeps a fair share
    // of it: long port names stay readable on a wide screen.
    // The panes get their new sizes after the window's own resize.
    QTimer::singleShot(0, this, [this] {
        const QList<int> sizes = mSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Example: panes of 100 and 900 total 1000, and 500 is below 1000, so they become 250 and
        // 750. A collapsed tree (0) stays collapsed.
        if (total > 0 && sizes.value(0) > 0 && sizes.value(0) * 5 < total) {
            mSplitter->setSizes({total / 4, total - total / 4});
        }
    });
}

void CMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising always goes through MinimiseToTray, which does nothing without a notification
    // area.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) MinimiseToTray();
}

void CMainWindow::MinimiseToTray() {
    // Without a notification area the window just stays minimised.
    if (!CSystemTray::Available()) return;
    // The tray icon and its connections are made once and reused on later minimises.
    if (!mTray) {
        mTray = std::make_unique<CSystemTray>(mImages.ProgramIcon());
        connect(mTray.get(), &CSystemTray::RestoreRequested, this, &CMainWindow::RestoreFromTray);
        connect(mTray.get(), &CSystemTray::AboutRequested, this, &CMainWindow::About);
        connect(mTray.get(), &CSystemTray::ExitRequested, this, &QWidget::close);
    }
    mTray->Show();
    // Hiding inside the state change confuses some window managers: do it once the event is done.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized()) hide();
    });
}

void CMainWindow::RestoreFromTray() {
    // The window is shown, raised and focused before the tray icon is hidden, so the program
    // always keeps something on screen.
    showNormal();
    raise();
    activateWindow();
    if (mTray) mTray->Hide();
}

void CMainWindow::RestorePlacement() {
    QSettings profile(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    const QByteArray placement = profile.value(QStringLiteral("WindowPlacement")).toByteArray();
    // Without a usable saved geometry, the window starts at 960 by 640.
    if (placement.isEmpty() || !restoreGeometry(placement)) {
        resize(960, 640);
        // The first time on the left, so the board emulator's windows fit beside it.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().topLeft());
    }
    restoreState(profile.value(QStringLiteral("WindowState")).toByteArray());
    const int treeWidth = profile.value(QStringLiteral("Splitter1.x"), 0).toInt();
    // Example: a saved tree width of 300 in a 960-wide window gives panes of 300 and 660; the page
    // pane is kept at least 1 wide.
    if (treeWidth > 0) mSplitter->setSizes({treeWidth, std::max(1, width() - treeWidth)});
    const int historyHeight = profile.value(QStringLiteral("Splitter1.y"), 0).toInt();
    // The saved history height is kept, and the tree area takes the rest of the window's height.
    if (historyHeight > 0) mOuterSplitter->setSizes({std::max(1, height() - historyHeight), historyHeight});
    ToggleStatusHistory(profile.value(QStringLiteral("ShowStatusHistory"), true).toBool());
}

void CMainWindow::SavePlacement() {
    QSettings profile(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    profile.setValue(QStringLiteral("WindowPlacement"), saveGeometry());
    profile.setValue(QStringLiteral("WindowState"), saveState());
    profile.setValue(QStringLiteral("Splitter1.x"), mSplitter->sizes().value(0));
    // The window may be hidden in the notification area: ask the command, not the widget.
    const bool historyShown = mHistoryCommand->isChecked();
    // The history height is saved only while the history is shown, so a hidden history keeps its
    // last height.
    if (historyShown) profile.setValue(QStringLiteral("Splitter1.y"), mOuterSplitter->sizes().value(1));
    profile.setValue(QStringLiteral("ShowStatusHistory"), historyShown);
}

}  // namespace app
