#pragma once

#include "ActionRecord.h"
#include "ActionItems.h"
#include "ConfigTree.h"
#include "ExportFile.h"
#include "ItemMap.h"
#include "PortExchangeBuffer.h"
#include "PortExchangePause.h"
#include "PortExchangePrompts.h"

#include <string>
#include <vector>

namespace common {
class CLog;
class CSettings;
class IStatusSink;
}  // namespace common

namespace tracker {

class CVariableStore;

enum class ExchangeStatus {
    Done,
    Cancelled,      // the user ended it in a dialog
    NotApplicable,  // wrong kind of tree item, or nothing to paste
    Failed,         // nothing changed (import) or nothing written (export)
};

struct ExchangeResult {
    ExchangeStatus status = ExchangeStatus::NotApplicable;
    int items = 0;       // ports exported or imported
    int skipped = 0;     // module import items that name no port of the module
    std::string error;   // why it failed
};

// Export and import of port and module configuration, and the copy buffer
// commands. Runs on the GUI thread; the tree item map is edited record by
// record, so switch and output threads never see a half-imported port.
class CPortExchange {
public:
    static constexpr const char* kFileFilter = "XML File (*.xml)|*.xml|All Files (*.*)|*.*||";
    static constexpr const char* kAircraftUndefinedMessage =
        "Aircraft type has not been defined.\nPlease set the type in the Tools|Options menu item.";

    CPortExchange(CItemMap& items, CConfigTree& tree, common::CSettings& settings, common::CLog& log,
                  common::IStatusSink& status, IPortExchangePrompts& prompts, IPortExchangePause* pause = nullptr,
                  CVariableStore* variables = nullptr, EventLookup events = {});

    // To a file (buffer null) or into the copy buffer.
    ExchangeResult ExportPort(TreeHandle item, CPortExchangeBuffer* buffer);
    // From a file the user picks (buffer null) or from the copy buffer.
    ExchangeResult ImportPort(TreeHandle item, bool overwrite, const CPortExchangeBuffer* buffer);
    // "Copy Port Info": frees the buffer, then exports the port into it.
    ExchangeResult CopyPort(TreeHandle item, CPortExchangeBuffer& buffer);
    // "Paste Port Info": nothing when the buffer is empty.
    ExchangeResult PastePort(TreeHandle item, bool overwrite, const CPortExchangeBuffer& buffer);
    ExchangeResult ExportModule(TreeHandle item);
    // With the output worker paused for the whole import.
    ExchangeResult ImportModule(TreeHandle item);

private:
    // The registered record behind a tree node, of any kind.
    CItemMap::Item RecordOf(TreeHandle item) const;
    CItemMap::Item PortOf(TreeHandle item) const;
    CItemMap::Item ModuleOf(TreeHandle item) const;
    bool AskExportInformation(TreeItemData& port, std::filesystem::path& target);
    bool SaveExport(const CExportFile& file, const std::filesystem::path& path, std::string& error);
    void LogReadError(const ExportFileError& error, bool module);
    void ApplyPort(const std::string& key, TreeHandle node, const ExportedPort& from, bool takeName);

    CItemMap& mItems;
    CConfigTree& mTree;
    common::CSettings& mSettings;
    common::CLog& mLog;
    common::IStatusSink& mStatus;
    IPortExchangePrompts& mPrompts;
    IPortExchangePause* mPause;       // not owned; may be null
    CVariableStore* mVariables;       // not owned; may be null
    EventLookup mEvents;
    bool mUpgradeShown = false;
};

// The key a module import item addresses on the module `serial`: the item's
// key without the exporting module's serial. Empty when the key is too short.
std::string ImportTargetKey(const std::string& serial, const std::string& exportedKey);

}  // namespace tracker
