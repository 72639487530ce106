#pragma once

#include "ActionRecord.h"
#include "TreeItemData.h"

#include "common/Xml.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Why a configuration file that exists could not be used.
enum class ConfigProblem {
    None,          // read, or no file at all
    Unreadable,    // the file could not be read (a folder, no permission, an input/output error)
    Empty,         // no bytes at all
    NotXml,        // not well-formed XML (cut short, binary, another format)
    DocumentType,  // declares a document type, which a configuration never does
    WrongRoot,     // XML whose root element is not veltranelimited
};

// The parsed configuration file with its readers. Modules and ports are
// indexed once, so binding many boards costs one look-up per port instead of
// one query over the whole file.
class CConfigFile {
public:
    CConfigFile() = default;  // no file: nothing stored
    explicit CConfigFile(xml::Document doc);

    // Parses `path`; a missing or unusable file gives an empty configuration,
    // and Problem() tells the second from the first.
    static CConfigFile Load(const std::filesystem::path& path, xml::ParseError* error = nullptr);

    bool Parsed() const { return mDoc != nullptr; }
    ConfigProblem Problem() const { return mProblem; }
    // What was wrong, in a few words for the log ("line 3: ..."); empty when nothing was.
    const std::string& ProblemDetail() const { return mProblemDetail; }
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
    ConfigProblem mProblem = ConfigProblem::None;
    std::string mProblemDetail;
    std::map<std::string, const xmlNode*> mModules;                          // serial -> first module
    std::map<std::pair<std::string, std::string>, const xmlNode*> mPorts;  // (serial, key) -> first item
};

// A few words naming the problem, for the status line ("not well-formed XML").
const char* DescribeConfigProblem(ConfigProblem problem);

// Loads the configuration for binding. When the file exists but cannot be
// used, a copy of it is kept as "<name>.unreadable" where that is possible
// (the next save replaces the file), and the log and `report` (a short text for
// the status line) say what was wrong and where the original is. A read-only
// file is read, and said to be read-only the same way.
CConfigFile LoadConfigurationReporting(const std::filesystem::path& path, common::CLog& log,
                                       const std::function<void(const std::string&)>& report);

// Messages of the configuration writer.
extern const char* const kInvalidRootMessage;   // 2003
extern const char* const kSaveFailedFormat;     // 2004, "%d" and "%s"
extern const char* const kSaveChangesQuestion;
// Follows the count of changed ports of a type the file does not store.
extern const char* const kPortsNotStoredText;

// Writes every modified module and port item (clearing their bModified) into
// the configuration file, keeping everything else in it. Ports of a type the
// file does not store keep their bModified and are named in the log and in
// one message. False when it aborted.
bool SaveConfiguration(const std::filesystem::path& path, const std::vector<TreeItemData*>& items,
                       common::IUserPrompts& prompts, common::CLog& log);

enum class DeleteResult { Deleted, NotFound, Failed };

// Removes the stored configuration of one module from the file.
DeleteResult DeleteModuleConfiguration(const std::filesystem::path& path, const std::string& serial,
                                       common::IUserPrompts& prompts, common::CLog& log);

}  // namespace tracker
