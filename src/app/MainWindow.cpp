#include "MainWindow.h"

#include "ItemDetailsPage.h"
#include "ItemInfoDlg.h"
#include "Md5SelfTest.h"
#include "ModulePictureDlg.h"
#include "ModuleView.h"
#include "PortSearchDlg.h"
#include "SettingsDlg.h"
#include "StatusHistoryBar.h"
#include "SystemTray.h"

#include "common/StatusSink.h"
#include "common/StatusStrings.h"
#include "common/UserPrompts.h"
#include "frame/MainFrame.h"
#include "platform/Folders.h"
#include "tracker/ConfigFile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace app {

namespace {

constexpr const char* kOrganisation = "Veltrane Limited";
constexpr const char* kApplication = "Kestrova KPM";
constexpr const char* kRestartQuestion =
    "For FSUIPC enable/disable setting change to take place you need to restart Kestrova KPM\n\n"
    "Close Kestrova KPM now?";

using Prompt = common::IUserPrompts;

// Modules and ports keep a name of the user's in the configuration.
bool IsRenamable(const tracker::TreeItemData& item) {
    return item.enumTreeItemType == tracker::kItemModule || item.enumTreeItemType == tracker::kItemPort;
}

}  // namespace

CMainWindow::CMainWindow(frame::CMainFrame& frame, common::IUserPrompts& prompts, std::filesystem::path pluginFolder,
                         QWidget* parent)
    : QMainWindow(parent),
      mFrame(frame),
      mPrompts(prompts),
      mPluginFolder(pluginFolder.empty() ? platform::ProgramFolder() : std::move(pluginFolder)) {
    setWindowTitle(QStringLiteral("Kestrova Panel Manager"));
    setWindowIcon(mImages.ProgramIcon());

    mTreeView = new CModuleView(mFrame.Tree(), mImages);
    mTreeView->setObjectName(QStringLiteral("ModuleView"));
    mPage = new CItemDetailsPage(mImages, mPluginFolder);
    mPage->setObjectName(QStringLiteral("ItemPage"));
    mSplitter = new QSplitter(Qt::Horizontal);
    mSplitter->addWidget(mTreeView);
    mSplitter->addWidget(mPage);
    mSplitter->setStretchFactor(1, 1);
    mSplitter->setSizes({300, 500});

    mHistory = new CStatusHistoryBar();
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
    mTreeView->SetRenamePolicy([this](tracker::TreeHandle item) {
        const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
        return record && IsRenamable(*record) && !mFrame.Tree().Get(item)->key.empty();
    });
    RestorePlacement();
    mFrame.StatusLine().SetView(this);
    ShowSelected(mFrame.Tree().Selection());
}

CMainWindow::~CMainWindow() {
    mFrame.StatusLine().SetView(nullptr);
    // The panes go while this window is still whole: a dying tree widget
    // still reports selection changes, and those land here.
    delete takeCentralWidget();
}

void CMainWindow::CreateCommands() {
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
    QAction* search = command("search", QStringLiteral("Search for a port name..."),
                              QKeySequence(Qt::CTRL | Qt::Key_F), &CMainWindow::SearchForPort);
    edit->addAction(search);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QToolBar* toolbar = addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    QAction* showToolbar = toolbar->toggleViewAction();
    showToolbar->setText(QStringLiteral("&Toolbar"));
    view->addAction(showToolbar);
    mHistoryCommand = new QAction(QStringLiteral("Status &Message History"), this);
    mHistoryCommand->setObjectName(QStringLiteral("history"));
    mHistoryCommand->setCheckable(true);
    mHistoryCommand->setChecked(true);
    connect(mHistoryCommand, &QAction::toggled, this, &CMainWindow::ToggleStatusHistory);
    view->addAction(mHistoryCommand);
    auto* showStatusBar = new QAction(QStringLiteral("&Status Bar"), this);
    showStatusBar->setCheckable(true);
    showStatusBar->setChecked(true);
    connect(showStatusBar, &QAction::toggled, statusBar(), &QWidget::setVisible);
    view->addAction(showStatusBar);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* options =
        command("options", QStringLiteral("&Options..."), QKeySequence(Qt::CTRL | Qt::Key_O), &CMainWindow::Options);
    tools->addAction(options);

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

void CMainWindow::ShowContextMenu(tracker::TreeHandle item, const QPoint& globalPos) {
    QMenu menu(this);
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
    const int kind = record ? record->enumTreeItemType : 0;
    if (!item || kind == tracker::kItemRoot || kind == tracker::kItemModule) {
        menu.addAction(QStringLiteral("Search for port name..."), this, &CMainWindow::SearchForPort);
    }
    if (!item || kind == tracker::kItemRoot) menu.addAction(QStringLiteral("About..."), this, &CMainWindow::About);
    if (record && kind == tracker::kItemModule) {
        menu.addAction(QStringLiteral("Rename Module"), this, [this, item] { mTreeView->BeginRename(item); });
        // The board product (high byte, low byte) names the plug-in that holds the picture.
        if (const std::int32_t product = record->nModuleProductID; product > 0 && product <= 0xFFFF) {
            menu.addAction(QStringLiteral("Display Picture"), this, [this, product, name = record->strItemDisplayName] {
                CModulePictureDlg dialog(QString::fromStdString(name), mPluginFolder,
                                         static_cast<std::uint8_t>(product >> 8), static_cast<std::uint8_t>(product),
                                         this);
                dialog.exec();
            });
        }
    }
    if (record && kind == tracker::kItemPort) {
        menu.addAction(QStringLiteral("Rename port"), this, [this, item] { mTreeView->BeginRename(item); });
    }
    if (record && kind == tracker::kItemMissingModule) {
        menu.addAction(QStringLiteral("Remove Module Data"), this, [this, item] { RemoveModuleData(item); });
    }
    if (record) menu.addAction(QStringLiteral("Item Details..."), this, &CMainWindow::ShowItemDetails);
    if (!menu.isEmpty()) menu.exec(globalPos);
}

void CMainWindow::ShowSelected(tracker::TreeHandle item) {
    const auto* node = mFrame.Tree().Get(item);
    mPage->Show(ItemRecord(mFrame.Tree(), mFrame.Items(), item), node ? node->image : tracker::TreeImage::Root);
}

QString CMainWindow::StatusText() const { return mStatusLabel->text(); }

void CMainWindow::ShowStatus(const std::string& text, int kind, bool restartTimer, bool addToHistory) {
    QString shown = QString::fromStdString(text).trimmed();
    mStatusLabel->setText(shown);
    mStatusLabel->setStyleSheet(common::IsErrorKind(kind) ? QStringLiteral("color: #b00000;") : QString());
    if (restartTimer) mStatusTimer.start();
    if (addToHistory) mHistory->Add(shown, kind);
}

void CMainWindow::Save() { mFrame.SaveConfiguration(); }

void CMainWindow::Options() {
    const bool fsuipcWasDisabled = mFrame.Settings().GetBool("fsuipcdisabled");
    CSettingsDlg dialog(mFrame.Settings(), mFrame.ConfigPath(), mPrompts, this);
    if (dialog.exec() != QDialog::Accepted) return;
    mFrame.ApplyLoggingSetting();
    if (mFrame.Settings().GetBool("fsuipcdisabled") != fsuipcWasDisabled &&
        mPrompts.MessageBox(kRestartQuestion, Prompt::Icon::Question, Prompt::Buttons::YesNo) == Prompt::Answer::Yes) {
        close();
    }
}

void CMainWindow::ToggleStatusHistory(bool visible) {
    mHistory->setVisible(visible);
    if (mHistoryCommand->isChecked() != visible) mHistoryCommand->setChecked(visible);
}

void CMainWindow::SearchForPort() {
    CPortSearchDlg dialog(mFrame.Items(), mPrompts, this);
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
    const auto* node = mFrame.Tree().Get(item);
    // An empty name would leave nothing to click on; the old name stays.
    if (!node || node->key.empty() || text.empty() || text == node->text) return false;
    const bool renamed = mFrame.Items().Update(node->key, [&](tracker::TreeItemData& record) {
        if (!IsRenamable(record)) return;
        record.strItemDisplayName = text;
        record.bModified = true;
    });
    const auto record = mFrame.Items().Find(node->key);
    if (!renamed || !record || record->strItemDisplayName != text) return false;
    mFrame.Tree().SetText(item, text);
    if (mFrame.Tree().Selection() == item) ShowSelected(item);
    return true;
}

void CMainWindow::RemoveModuleData(tracker::TreeHandle item) {
    const auto record = ItemRecord(mFrame.Tree(), mFrame.Items(), item);
    if (!record || record->enumTreeItemType != tracker::kItemMissingModule) return;
    if (mFrame.HasUnsavedChanges()) {
        const auto answer =
            mPrompts.MessageBox(tracker::kSaveChangesQuestion, Prompt::Icon::Question, Prompt::Buttons::YesNoCancel);
        if (answer == Prompt::Answer::Cancel) return;
        if (answer == Prompt::Answer::Yes && !mFrame.SaveConfiguration()) return;
    }
    const auto result =
        tracker::DeleteModuleConfiguration(mFrame.ConfigPath(), record->szModuleSerialNumber, mPrompts, mFrame.Log());
    if (result == tracker::DeleteResult::Failed) return;
    if (result == tracker::DeleteResult::Deleted) {
        mFrame.PostStatusText(2, "Deleted %s module data", record->strItemDisplayName.c_str());
    }
    // Nothing is stored for the module any more, and its board is absent:
    // it leaves the tree.
    if (const auto* node = mFrame.Tree().Get(item); node && !node->key.empty()) mFrame.Items().Remove(node->key);
    mFrame.Tree().DeleteItem(item);
    mFrame.Tree().Select(mFrame.Tree().FirstItem());
}

void CMainWindow::CloseForSignal() {
    if (mFrame.HasUnsavedChanges()) mFrame.SaveConfiguration();
    mAskBeforeClosing = false;
    close();
}

void CMainWindow::closeEvent(QCloseEvent* event) {
    if (mAskBeforeClosing && mFrame.HasUnsavedChanges()) {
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
    mTray.reset();
    event->accept();
    emit Closed();
}

void CMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) MinimiseToTray();
}

void CMainWindow::MinimiseToTray() {
    // Without a notification area the window just stays minimised.
    if (!CSystemTray::Available()) return;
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
    showNormal();
    raise();
    activateWindow();
    if (mTray) mTray->Hide();
}

void CMainWindow::RestorePlacement() {
    QSettings profile(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    const QByteArray placement = profile.value(QStringLiteral("WindowPlacement")).toByteArray();
    if (placement.isEmpty() || !restoreGeometry(placement)) resize(960, 640);
    restoreState(profile.value(QStringLiteral("WindowState")).toByteArray());
    const int treeWidth = profile.value(QStringLiteral("Splitter1.x"), 0).toInt();
    if (treeWidth > 0) mSplitter->setSizes({treeWidth, std::max(1, width() - treeWidth)});
    const int historyHeight = profile.value(QStringLiteral("Splitter1.y"), 0).toInt();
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
    if (historyShown) profile.setValue(QStringLiteral("Splitter1.y"), mOuterSplitter->sizes().value(1));
    profile.setValue(QStringLiteral("ShowStatusHistory"), historyShown);
}

}  // namespace app
