#pragma once

#include "ActionRecord.h"
#include "TreeItemData.h"

#include "common/Xml.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracker {

// A port as an export file carries it.
struct ExportedPort {
    bool hasKey = false;
    std::string key;
    std::string displayName;  // empty when the item has none
    std::string description;  // as stored (line breaks "\n")
    std::uint32_t flags = 0;
    std::string blankValue;   // the attribute's text, empty when absent
    std::vector<ActionRecord> actions;
    bool upgraded = false;    // an old resend action was changed while reading
};

// Why an export file could not be read. `code` and `line` come from the XML
// parser; they are 0 when the file parsed but is not a usable export.
struct ExportFileError {
    int code = 0;
    int line = 0;
    std::string message;
};

// An export file: one port ("Copy Port Info" and port exports) or every port
// of a module, each `item` written exactly as in the configuration file.
class CExportFile {
public:
    // Export files are small (a module holds a few hundred ports); anything
    // far beyond that is not one of ours and is refused before it is parsed.
    static constexpr std::size_t kMaxBytes = 8u * 1024u * 1024u;
    static constexpr std::size_t kMaxItems = 4096;
    static constexpr std::size_t kMaxActions = 16384;  // over all items
    static constexpr const char* kVersion = "1.0";

    // A new export with `version` and `date`; module exports carry a description.
    static CExportFile New(const std::string& date, const std::optional<std::string>& description = std::nullopt);

    // Reads an export from text or a file. Malformed, hostile or oversized
    // input gives nullopt and says why in `error`.
    static std::optional<CExportFile> Parse(std::string_view text, ExportFileError* error = nullptr);
    static std::optional<CExportFile> ReadFile(const std::filesystem::path& path, ExportFileError* error = nullptr);

    // Appends the port as an `item` with its actions.
    void AddItem(const TreeItemData& port);

    std::string Version() const;
    std::string Date() const;
    std::string Description() const;
    std::size_t ItemCount() const;
    // The first item, or every item, in document order.
    std::optional<ExportedPort> FirstItem(const EventLookup& lookup) const;
    std::vector<ExportedPort> Items(const EventLookup& lookup) const;

    std::string ToString() const;
    // Through the atomic file writer.
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    explicit CExportFile(xml::Document doc);
    xmlNode* ExportNode() const;
    std::vector<xmlNode*> ItemNodes() const;

    xml::Document mDoc;
};

// A port's `item` element with its actions, as the configuration file and
// export files hold it; not yet linked into a document.
xmlNode* BuildPortItem(const TreeItemData& port);

// The `date` of an export: "%A, %B %d, %Y at %I:%M:%S %p" in English whatever the locale.
std::string FormatExportDate(const std::tm& local);
std::string ExportDateNow();

// 'I' for key class 1 (inputs), 'O' for 2 (outputs), 'U' otherwise.
char ExportDirectionLetter(int keyClass);
// "Input", "Output" or "Unknown", for the export information caption.
const char* ExportDirectionLabel(int keyClass);

// "%s-%c-%s.xml" of aircraft, direction letter and function. Characters that
// cannot stand in a file name here or on the systems the files are shared
// with (path separators, control characters, :*?"<>|) become '_'.
std::string ExportFileName(const std::string& aircraft, char letter, const std::string& function);
std::string SafeFileName(std::string name);

}  // namespace tracker
