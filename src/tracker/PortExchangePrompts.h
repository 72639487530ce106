#pragma once

#include "common/UserPrompts.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tracker {

// What the export information dialog shows and gives back.
struct ExportInfo {
    std::string caption;      // "Export Information (Input)" and so on
    std::string aircraft;     // read-only, from the settings
    char directionLetter = 'U';
    std::string function;     // starts as the port's name
    std::string description;  // starts as the port's description
    std::string location;     // starts as the setting "downloadlocation"
    std::string fileName;     // ExportFileName(aircraft, letter, function), kept up to date by the dialog
};

// The dialogs of export and import. The desktop window shows real dialogs;
// the headless program and the tests answer with fixed choices.
class IPortExchangePrompts : public common::IUserPrompts {
public:
    // The export information dialog; true for "&Save", false for "&Cancel".
    virtual bool ExportInformation(ExportInfo& info) = 0;
    // The export description dialog of a module export; false when cancelled.
    virtual bool ExportDescription(const std::string& moduleName, std::string& description) = 0;
    // A file to read or to write; nullopt when none was chosen. `filter` is
    // in the form "XML File (*.xml)|*.xml|All Files (*.*)|*.*||".
    virtual std::optional<std::filesystem::path> AskOpenFile(const std::string& filter,
                                                             const std::filesystem::path& folder) = 0;
    virtual std::optional<std::filesystem::path> AskSaveFile(const std::string& filter,
                                                             const std::filesystem::path& folder,
                                                             const std::string& suggestedName) = 0;
};

}  // namespace tracker
