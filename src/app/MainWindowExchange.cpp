// The window's export, import, copy and paste commands.
#include "MainWindow.h"

#include "ExportDialogs.h"

#include "common/StatusSink.h"
#include "frame/MainFrame.h"
#include "output/OutputWorker.h"
#include "tracker/PortExchange.h"

#include <QAction>
#include <QMenu>

namespace app {

namespace {

// The commands' texts and tool tips.
struct ExchangeText {
    // The menu text of one command, and the tip that AddEntry uses as both its tool tip and its
    // status-bar tip.
    const char* menu;
    const char* toolTip;
};
constexpr ExchangeText kExportPort {"Export port configuration...", "Export this ports configuration."};
constexpr ExchangeText kImportPortOverwrite {"Import port configuration (overwrite name)...",
                                             "Import a configuration to this port overwriting the port name"};
constexpr ExchangeText kImportPortKeepName {"Import port configuration (leave name)...",
                                            "Import a configuration to this port leaving the existing name"};
constexpr ExchangeText kCopyPort {"Copy port configuration", "Copy the current ports configuration to memory."};
constexpr ExchangeText kPasteOverwrite {"Paste port configuration (overwrite name)",
                                        "Paste a configuration from memory to this port overwriting the port name"};
constexpr ExchangeText kPasteKeepName {"Paste port configuration (leave name)",
                                       "Paste a configuration from memory to this port, leaving the port name"};
constexpr ExchangeText kExportModule {"Export Configuration...", "Export this modules entire configuration."};
constexpr ExchangeText kImportModule {"Import Configuration...", "Import this modules entire configuration."};

// Appends one entry to `menu`, which then owns it. The tip is set twice so that it shows on hover
// and in the status line when the entry is highlighted.
QAction* AddEntry(QMenu& menu, const ExchangeText& text) {
    QAction* action = menu.addAction(QString::fromLatin1(text.menu));
    action->setToolTip(QString::fromLatin1(text.toolTip));
    action->setStatusTip(QString::fromLatin1(text.toolTip));
    return action;
}

}  // namespace

// Null falls back to the dialog-backed prompts held by mDialogPrompts. Exchange() dereferences the
// stored pointer, so it must be non-null whenever an exchange command runs.
void CMainWindow::SetExchangePrompts(tracker::IPortExchangePrompts* prompts) {
    mExchangePrompts = prompts ? prompts : mDialogPrompts.get();
}

// Built fresh for each command from the frame's current items, tree, settings and services. The
// only state kept between commands is mCopyBuffer, which the copy and paste callers pass in.
tracker::CPortExchange CMainWindow::Exchange() {
    return tracker::CPortExchange(mFrame.Items(), mFrame.Tree(), mFrame.Settings(), mFrame.Log(), mFrame.Status(),
                                  *mExchangePrompts, mFrame.OutputWorker(), &mFrame.Variables(),
                                  mFrame.EventCatalogue());
}

// The Edit-menu entries act on the tree's selection at the moment they fire, not on an item
// captured when the menu was built. Each gets an object name and a shortcut: Ctrl+C copies, Ctrl+V
// pastes over the name, and Ctrl+Shift+V pastes keeping it.
void CMainWindow::CreateExchangeCommands(QMenu* edit) {
    auto add = [this, edit](const char* name, const ExchangeText& text, const QKeySequence& keys, auto run) {
        QAction* action = AddEntry(*edit, text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [this, run] { run(mFrame.Tree().Selection()); });
        return action;
    };
    add("copyport", kCopyPort, QKeySequence(Qt::CTRL | Qt::Key_C), [this](tracker::TreeHandle item) { CopyPort(item); });
    mPasteOverwrite = add("pasteoverwrite", kPasteOverwrite, QKeySequence(Qt::CTRL | Qt::Key_V),
                          [this](tracker::TreeHandle item) { PastePort(item, true); });
    mPasteKeepName = add("pastekeepname", kPasteKeepName, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                         [this](tracker::TreeHandle item) { PastePort(item, false); });
    // Both pastes start disabled because the buffer starts empty. Only a successful CopyPort turns
    // them on.
    mPasteOverwrite->setEnabled(false);
    mPasteKeepName->setEnabled(false);
}

// Context-menu entries are bound to the clicked `item`. A module gets only the whole-module export
// and import. Any other kind gets the port entries, and PortOf maps an action node to its port.
void CMainWindow::AddExchangeMenus(QMenu& menu, tracker::TreeHandle item, std::int32_t kind) {
    menu.addSeparator();
    if (kind == tracker::kItemModule) {
        connect(AddEntry(menu, kExportModule), &QAction::triggered, this, [this, item] { ExportModule(item); });
        connect(AddEntry(menu, kImportModule), &QAction::triggered, this, [this, item] { ImportModule(item); });
        return;
    }
    connect(AddEntry(menu, kExportPort), &QAction::triggered, this, [this, item] { ExportPort(item); });
    connect(AddEntry(menu, kImportPortOverwrite), &QAction::triggered, this, [this, item] { ImportPort(item, true); });
    connect(AddEntry(menu, kImportPortKeepName), &QAction::triggered, this, [this, item] { ImportPort(item, false); });
    connect(AddEntry(menu, kCopyPort), &QAction::triggered, this, [this, item] { CopyPort(item); });
    QAction* pasteOverwrite = AddEntry(menu, kPasteOverwrite);
    QAction* pasteKeepName = AddEntry(menu, kPasteKeepName);
    // Enabled from the buffer's state when the menu is built, since a new menu is made for each
    // right-click.
    pasteOverwrite->setEnabled(!mCopyBuffer.Empty());
    pasteKeepName->setEnabled(!mCopyBuffer.Empty());
    connect(pasteOverwrite, &QAction::triggered, this, [this, item] { PastePort(item, true); });
    connect(pasteKeepName, &QAction::triggered, this, [this, item] { PastePort(item, false); });
    menu.addSeparator();
}

void CMainWindow::ExportPort(tracker::TreeHandle item) {
    // Stores an action page still being edited first, so the exchange sees what was typed there.
    // The same call opens every other exchange command.
    StorePendingAction();
    Exchange().ExportPort(PortOf(item), nullptr);
}

void CMainWindow::CopyPort(tracker::TreeHandle item) {
    StorePendingAction();
    // Fills mCopyBuffer. Any result other than Done leaves the paste entries and the status line
    // untouched. The status names the port, or is blank if its node is gone.
    const auto result = Exchange().CopyPort(PortOf(item), mCopyBuffer);
    if (result.status != tracker::ExchangeStatus::Done) return;
    mPasteOverwrite->setEnabled(true);
    mPasteKeepName->setEnabled(true);
    const auto* node = mFrame.Tree().Get(PortOf(item));
    mFrame.PostStatusText(common::kStatusInfo, "Copied the configuration of %s", node ? node->text.c_str() : "");
}

void CMainWindow::PastePort(tracker::TreeHandle item, bool overwriteName) {
    StorePendingAction();
    const tracker::TreeHandle port = PortOf(item);
    // The records are captured before the exchange changes them. FinishImport can then diff them
    // into a single undo step.
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    const auto result = Exchange().PastePort(port, overwriteName, mCopyBuffer);
    if (result.status != tracker::ExchangeStatus::Done) return;
    FinishImport(QStringLiteral("Paste port configuration"), before);
}

void CMainWindow::ImportPort(tracker::TreeHandle item, bool overwriteName) {
    StorePendingAction();
    const tracker::TreeHandle port = PortOf(item);
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    const auto result = Exchange().ImportPort(port, overwriteName, nullptr);
    // Only Failed gets an error message. Any other status that is not Done returns quietly, with
    // no status and no undo step.
    if (result.status == tracker::ExchangeStatus::Failed) {
        mFrame.PostStatusText(common::kStatusError, "Nothing imported: %s", result.error.c_str());
    }
    if (result.status != tracker::ExchangeStatus::Done) return;
    const auto* node = mFrame.Tree().Get(port);
    mFrame.PostStatusText(common::kStatusInfo, "Imported a configuration onto %s", node ? node->text.c_str() : "");
    FinishImport(QStringLiteral("Import port configuration"), before);
}

void CMainWindow::ExportModule(tracker::TreeHandle item) {
    StorePendingAction();
    Exchange().ExportModule(item);
}

void CMainWindow::ImportModule(tracker::TreeHandle item) {
    StorePendingAction();
    const RecordSnapshot before = TakeSnapshot(mFrame.Items());
    const auto result = Exchange().ImportModule(item);
    if (result.status == tracker::ExchangeStatus::Failed) {
        mFrame.PostStatusText(common::kStatusError, "Nothing imported: %s", result.error.c_str());
    }
    if (result.status != tracker::ExchangeStatus::Done) return;
    const auto* node = mFrame.Tree().Get(item);
    const char* name = node ? node->text.c_str() : "";
    // The item counts come from the exchange. For example, items 12 and skipped 2 give "Imported
    // 12 items onto …; skipped 2 items that name no port of this module". With skipped 0 the
    // second clause is left out.
    if (result.skipped > 0) {
        mFrame.PostStatusText(common::kStatusInfo,
                              "Imported %d items onto %s; skipped %d items that name no port of this module",
                              result.items, name, result.skipped);
    } else {
        mFrame.PostStatusText(common::kStatusInfo, "Imported %d items onto %s", result.items, name);
    }
    FinishImport(QStringLiteral("Import module configuration"), before);
}

void CMainWindow::FinishImport(const QString& text, const RecordSnapshot& before) {
    // Pushed with the default merge group, so the whole import is one undo step named `text`.
    PushEdit(text, before);
    const tracker::TreeHandle selected = mFrame.Tree().Selection();
    // The import rebuilt the port's action items: a selected action is gone.
    if (mFrame.Tree().Get(selected)) {
        ShowSelected(selected);
    } else {
        mFrame.Tree().Select(mEditedItem && mFrame.Tree().Get(mEditedItem) ? mEditedItem : 0);
    }
}

}  // namespace app
