#pragma once

#include "ActionRecord.h"
#include "TreeItemData.h"

#include "common/Xml.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace common {
class CLog;
class IUserPrompts;
}  // namespace common

namespace tracker {

// A port as stored in the configuration file.
struct StoredPort {
    std::string displayName;
    std::string description;
    std::uint32_t flags = 0;
    std::string blankValue;  // empty when not stored
    const xmlNode* node = nullptr;
};

struct StoredModule {
    std::string serial;
    std::string displayName;
};

// The parsed configuration file with its readers. Modules and ports are
// indexed once, so binding many boards costs one look-up per port instead of
// one query over the whole file.
class CConfigFile {
public:
    CConfigFile() = default;  // no file: nothing stored
    explicit CConfigFile(xml::Document doc);

    // Parses `path`; a missing or unreadable file gives an empty configuration.
    static CConfigFile Load(const std::filesystem::path& path, xml::ParseError* error = nullptr);

    bool Parsed() const { return mDoc != nullptr; }
    xmlDoc* Doc() const { return mDoc.get(); }

    // The module's configured name (empty when none).
    std::string ModuleName(const std::string& serial) const;
    std::optional<StoredPort> Port(const std::string& serial, const std::string& key) const;
    // The port's actions in document order; actions without `data` are
    // skipped. `upgraded` tells whether an old form was changed while reading.
    std::vector<ActionRecord> Actions(const std::string& serial, const std::string& key, const EventLookup& lookup,
                                      bool* upgraded) const;
    std::vector<StoredModule> StoredModules() const;

private:
    void BuildIndex();

    xml::Document mDoc;
    std::map<std::string, const xmlNode*> mModules;                          // serial -> first module
    std::map<std::pair<std::string, std::string>, const xmlNode*> mPorts;  // (serial, key) -> first item
};

// Messages of the configuration writer.
extern const char* const kInvalidRootMessage;   // 2003
extern const char* const kSaveFailedFormat;     // 2004, "%d" and "%s"
extern const char* const kSaveChangesQuestion;

// Writes every modified module and port item (clearing their bModified) into
// the configuration file, keeping everything else in it. False when it aborted.
bool SaveConfiguration(const std::filesystem::path& path, const std::vector<TreeItemData*>& items,
                       common::IUserPrompts& prompts, common::CLog& log);

enum class DeleteResult { Deleted, NotFound, Failed };

// Removes the stored configuration of one module from the file.
DeleteResult DeleteModuleConfiguration(const std::filesystem::path& path, const std::string& serial,
                                       common::IUserPrompts& prompts, common::CLog& log);

}  // namespace tracker
