/*
 * Moves port settings between the configuration and export XML, either as a file the user picks or
 * as text in a CPortExchangeBuffer. ExportPort writes one port and ExportModule writes every port
 * in the groups under a module; CopyPort is ExportPort into a cleared buffer. ImportPort, which
 * PastePort calls with the buffer, applies the first port of the data to the selected port.
 * ImportModule maps each exported key onto the selected module's serial with ImportTargetKey. Both
 * imports end in ApplyPort, which updates the record in the item map before refreshing the tree
 * node, and mUpgradeShown, cleared at the start of each import, limits the upgrade notice to one
 * per import.
 */
#include "PortExchange.h"

#include "ActionItems.h"

#include "ConfigFile.h"
#include "TreeKey.h"
#include "VariableStore.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"

#include <algorithm>
#include <cstdio>

namespace tracker {

namespace {

constexpr const char* kCategory = "mainframe";
constexpr const char* kDefaultAircraft = "not configured";

using Icon = common::IUserPrompts::Icon;
using Buttons = common::IUserPrompts::Buttons;

// items and skipped keep their defaults here; callers set them.
ExchangeResult Result(ExchangeStatus status, std::string error = {}) {
    ExchangeResult result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

// Fills the first "%d" and "%s" of a fixed message.
std::string Fill(std::string text, const std::string& number, const std::string& words) {
    // Only the first of each is replaced, and a missing one is left alone: Fill("Exported %s", {},
    // "a.xml") gives "Exported a.xml".
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, number);
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, words);
    return text;
}

bool IsModule(const TreeItemData& item) { return item.enumTreeItemType == kItemModule; }

}  // namespace

// The references are held, not copied, so the map, tree, settings, log, status sink and prompts
// must outlive this object.
CPortExchange::CPortExchange(CItemMap& items, CConfigTree& tree, common::CSettings& settings, common::CLog& log,
                             common::IStatusSink& status, IPortExchangePrompts& prompts, IPortExchangePause* pause,
                             CVariableStore* variables, EventLookup events)
    : mItems(items), mTree(tree), mSettings(settings), mLog(log), mStatus(status), mPrompts(prompts), mPause(pause),
      mVariables(variables), mEvents(std::move(events)) {}

// A missing node, a node with an empty key, or a key absent from the map all give null.
CItemMap::Item CPortExchange::RecordOf(TreeHandle item) const {
    const CConfigTree::Node* node = mTree.Get(item);
    return node && !node->key.empty() ? mItems.Find(node->key) : nullptr;
}

// Each public operation starts with PortOf or ModuleOf, so a selection of the other kind returns
// NotApplicable before any prompt.
CItemMap::Item CPortExchange::PortOf(TreeHandle item) const {
    CItemMap::Item record = RecordOf(item);
    return record && record->IsPort() ? record : nullptr;
}

CItemMap::Item CPortExchange::ModuleOf(TreeHandle item) const {
    CItemMap::Item record = RecordOf(item);
    return record && IsModule(*record) ? record : nullptr;
}

// Fills the export dialog from the settings and the port and returns false when the user cancels.
// A missing aircraft only warns, and the dialog still opens.
bool CPortExchange::AskExportInformation(TreeItemData& port, std::filesystem::path& target) {
    const int keyClass = KeyClassForPortType(port.nType);
    ExportInfo info;
    info.caption = Fill("Export Information (%s)", {}, ExportDirectionLabel(keyClass));
    info.aircraft = mSettings.GetString("aircraft");
    // The built-in default names no aircraft, so it counts as not set.
    if (info.aircraft.empty() || info.aircraft == kDefaultAircraft) {
        mPrompts.MessageBox(kAircraftUndefinedMessage, Icon::Information, Buttons::Ok);
    }
    info.directionLetter = ExportDirectionLetter(keyClass);
    info.function = port.strItemDisplayName;
    info.description = port.strDescription;
    info.location = mSettings.GetString("downloadlocation");
    info.fileName = ExportFileName(info.aircraft, info.directionLetter, info.function);
    if (!mPrompts.ExportInformation(info)) return false;

    // An emptied description keeps the port's own one; the change goes into the caller's copy
    // only.
    if (!info.description.empty()) port.strDescription = info.description;
    // An empty file name falls back to the generated one, while a typed name still passes through
    // SafeFileName.
    std::string name = info.fileName.empty() ? ExportFileName(info.aircraft, info.directionLetter, info.function)
                                             : SafeFileName(info.fileName);
    target = std::filesystem::path(info.location) / name;
    return true;
}

bool CPortExchange::SaveExport(const CExportFile& file, const std::filesystem::path& path, std::string& error) {
    if (file.Save(path, &error)) return true;
    // The code shown is always -1, and the save's error text fills the "%s".
    mPrompts.MessageBox(Fill(kSaveFailedFormat, "-1", error), Icon::Error, Buttons::Ok);
    mStatus.PostStatusText(common::kStatusError, Fill("Failed to export %s", {}, path.string()));
    return false;
}

ExchangeResult CPortExchange::ExportPort(TreeHandle item, CPortExchangeBuffer* buffer) {
    CItemMap::Item record = PortOf(item);
    if (!record) return Result(ExchangeStatus::NotApplicable);
    // A copy, so a description edited in the dialog reaches the file but not the stored record.
    TreeItemData port = *record;
    std::filesystem::path target;
    // With a buffer no dialog is shown and target stays empty, because only the file branch uses
    // it.
    if (!buffer && !AskExportInformation(port, target)) return Result(ExchangeStatus::Cancelled);

    mLog.Write(0, kCategory, "Exporting a port\n");
    CExportFile file = CExportFile::New(ExportDateNow());
    file.AddItem(port);

    ExchangeResult result = Result(ExchangeStatus::Done);
    result.items = 1;
    // A copy goes to the buffer as text, and nothing is written to disk.
    if (buffer) {
        buffer->Set(file.ToString());
        return result;
    }
    std::string error;
    if (!SaveExport(file, target, error)) return Result(ExchangeStatus::Failed, error);
    mStatus.PostStatusText(common::kStatusInfo, Fill("Exported %s", {}, target.string()));
    return result;
}

ExchangeResult CPortExchange::CopyPort(TreeHandle item, CPortExchangeBuffer& buffer) {
    // Checked before Clear, so selecting a non-port leaves the buffer's previous content for a
    // later paste.
    if (!PortOf(item)) return Result(ExchangeStatus::NotApplicable);
    buffer.Clear();
    return ExportPort(item, &buffer);
}

ExchangeResult CPortExchange::PastePort(TreeHandle item, bool overwrite, const CPortExchangeBuffer& buffer) {
    // An empty buffer is refused before the target is even looked at.
    if (buffer.Empty()) return Result(ExchangeStatus::NotApplicable);
    return ImportPort(item, overwrite, &buffer);
}

void CPortExchange::LogReadError(const ExportFileError& error, bool module) {
    // A parser error with a code gives one line with the code and line number; otherwise it gives
    // a generic line and, when there is one, the message.
    if (error.code != 0) {
        mLog.Write(3, kCategory, module ? "Error %d reading module, line %d - %s\n"
                                        : "Error %d reading port data, line %d - %s\n",
                   error.code, error.line, error.message.c_str());
        return;
    }
    mLog.Write(3, kCategory, module ? "Error reading xml data.\n" : "Error reading port xml data.\n");
    if (!error.message.empty()) mLog.Write(3, kCategory, "%s\n", error.message.c_str());
}

ExchangeResult CPortExchange::ImportPort(TreeHandle item, bool overwrite, const CPortExchangeBuffer* buffer) {
    CItemMap::Item record = PortOf(item);
    if (!record) return Result(ExchangeStatus::NotApplicable);
    std::optional<std::filesystem::path> path;
    if (!buffer) {
        path = mPrompts.AskOpenFile(kFileFilter, mSettings.GetString("downloadlocation"));
        if (!path) return Result(ExchangeStatus::Cancelled);
    }
    mLog.Write(0, kCategory, "Importing port - overwrite %s\n", overwrite ? "on" : "off");

    ExportFileError error;
    std::optional<CExportFile> file = buffer ? CExportFile::Parse(buffer->Text(), &error)
                                             : CExportFile::ReadFile(*path, &error);
    if (!file) {
        LogReadError(error, false);
        return Result(ExchangeStatus::Failed, error.message);
    }
    // Only the first item is applied, even when the data holds several.
    std::optional<ExportedPort> from = file->FirstItem(mEvents);
    if (!from) {
        error.message = "the data holds no port";
        LogReadError(error, false);
        return Result(ExchangeStatus::Failed, error.message);
    }
    mUpgradeShown = false;
    // overwrite only decides whether the imported name replaces the port's name; the description,
    // flags and actions are always replaced.
    ApplyPort(record->szConfigKey, item, *from, overwrite);
    ExchangeResult result = Result(ExchangeStatus::Done);
    result.items = 1;
    return result;
}

void CPortExchange::ApplyPort(const std::string& key, TreeHandle node, const ExportedPort& from, bool takeName) {
    // Receives the record as written, so the tree is refreshed from this copy after the map
    // update.
    TreeItemData updated;
    // One swap of the whole record: readers on other threads see the port
    // either as it was or as imported.
    const bool found = mItems.Update(key, [&](TreeItemData& port) {
        // A port is never left without a name to show.
        if (takeName && !from.displayName.empty()) port.strItemDisplayName = from.displayName;
        port.strDescription = from.description;
        port.dwFlags = from.flags;
        // The blank value is replaced only when the import carries one; otherwise the port keeps
        // its own.
        if (!from.blankValue.empty()) port.portProperties[kPropBlankValue] = xml::ParseDecimal(from.blankValue);
        port.actions = from.actions;
        // Imported ports are saved with the next save.
        port.bModified = true;
        updated = port;
    });
    // A key that has left the map changes nothing, not even the tree.
    if (!found) return;
    if (takeName) mTree.SetText(node, updated.strItemDisplayName);
    // Rebuilds the node's action children from the imported actions, so the tree matches the
    // record.
    RebuildActionItems(mTree, node, updated, mVariables);
    // Shown at most once per import, however many upgraded ports ImportModule applies.
    if (from.upgraded && !mUpgradeShown) {
        mUpgradeShown = true;
        mPrompts.MessageBox(kResendUpgradeMessage, Icon::Information, Buttons::Ok);
    }
}

ExchangeResult CPortExchange::ExportModule(TreeHandle item) {
    CItemMap::Item module = ModuleOf(item);
    if (!module) return Result(ExchangeStatus::NotApplicable);
    mLog.Write(0, kCategory, "Exporting module\n");
    std::string description;
    // The description is asked for first, then the file; cancelling either writes nothing.
    if (!mPrompts.ExportDescription(module->strItemDisplayName, description)) return Result(ExchangeStatus::Cancelled);
    // The suggested file name is the module's display name plus ".xml", passed through
    // SafeFileName.
    std::optional<std::filesystem::path> path = mPrompts.AskSaveFile(
        kFileFilter, mSettings.GetString("downloadlocation"), SafeFileName(module->strItemDisplayName + ".xml"));
    if (!path) return Result(ExchangeStatus::Cancelled);

    CExportFile file = CExportFile::New(ExportDateNow(), description);
    int count = 0;
    // Tree order: groups in order, ports in order within a group.
    for (TreeHandle group : mTree.Children(item)) {
        // Only two levels are read: a port must sit directly in a child of the module, and PortOf
        // passes over anything else.
        for (TreeHandle child : mTree.Children(group)) {
            CItemMap::Item port = PortOf(child);
            if (!port) continue;
            file.AddItem(*port);
            ++count;
        }
    }

    std::string error;
    if (!SaveExport(file, *path, error)) return Result(ExchangeStatus::Failed, error);
    // Names long enough to overflow the 1024 bytes are cut off by snprintf.
    char text[1024];
    std::snprintf(text, sizeof text, "Exported %d items from %s", count, module->strItemDisplayName.c_str());
    mStatus.PostStatusText(common::kStatusInfo, text);
    ExchangeResult result = Result(ExchangeStatus::Done);
    result.items = count;
    return result;
}

ExchangeResult CPortExchange::ImportModule(TreeHandle item) {
    CItemMap::Item module = ModuleOf(item);
    if (!module) return Result(ExchangeStatus::NotApplicable);
    mLog.Write(0, kCategory, "Importing module\n");
    std::optional<std::filesystem::path> path =
        mPrompts.AskOpenFile(kFileFilter, mSettings.GetString("downloadlocation"));
    if (!path) return Result(ExchangeStatus::Cancelled);
    // Held until return, so the pause covers reading the file and every ApplyPort, and it ends on
    // every return path.
    ScopedExchangePause paused(mPause);

    ExportFileError error;
    std::optional<CExportFile> file = CExportFile::ReadFile(*path, &error);
    if (!file) {
        LogReadError(error, true);
        return Result(ExchangeStatus::Failed, error.message);
    }

    ExchangeResult result = Result(ExchangeStatus::Done);
    mUpgradeShown = false;
    const std::string& serial = module->szModuleSerialNumber;
    for (const ExportedPort& from : file->Items(mEvents)) {
        // Entries without a key are dropped without being counted as skipped.
        if (!from.hasKey) continue;
        const std::string key = ImportTargetKey(serial, from.key);
        CItemMap::Item port = key.empty() ? nullptr : mItems.Find(key);
        // An empty key, an unknown key or a port not shown in the tree all lead to the skip below.
        const TreeHandle node = key.empty() ? 0 : mTree.FindByKey(key);
        // Only ports of this module: an export of another board type may
        // name ports this one does not have.
        if (!port || !port->IsPort() || port->szModuleSerialNumber != serial || node == 0) {
            ++result.skipped;
            continue;
        }
        // A module import always takes the exported names.
        ApplyPort(key, node, from, true);
        ++result.items;
    }
    if (result.skipped > 0) {
        mLog.Write(2, kCategory, "Skipped %d imported items that name no port of module %s\n", result.skipped,
                   serial.c_str());
    }
    mLog.Write(0, kCategory, "Imported %d items onto module %s\n", result.items, serial.c_str());
    return result;
}

// Treats the first min(8, size - 8) characters as the exported serial and keeps the rest as the
// port part, then puts the target serial, cut to 8 characters, in front of it.
std::string ImportTargetKey(const std::string& serial, const std::string& exportedKey) {
    // Serials run up to 8 characters and the port part of a key is 8
    // characters after it, so a key shorter than 16 came from a shorter serial.
    if (exportedKey.size() < 8) return {};
    // Serial "AB12" with key "CD3401020304" gives a serial part of 4 and "AB1201020304"; a key
    // under 8 characters gives an empty key, which ImportModule counts as skipped.
    const std::size_t serialLength = std::min<std::size_t>(8, exportedKey.size() - 8);
    return serial.substr(0, 8) + exportedKey.substr(serialLength);
}

}  // namespace tracker
