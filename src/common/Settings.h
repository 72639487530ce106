#pragma once

#include "Xml.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace common {

class IUserPrompts;

// Program-wide options: a name-to-text store with built-in defaults, kept in
// the configuration file under /veltranelimited/kestrova/settings.
class CSettings {
public:
    CSettings();
    virtual ~CSettings();

    std::string GetString(const std::string& name) const;
    bool GetBool(const std::string& name) const;
    int GetInt(const std::string& name) const;

    void SetString(const std::string& name, const std::string& value, const std::string& description);
    void SetInt(const std::string& name, int value, const std::string& description);

    // Defaults, then the document's settings over them. A null document leaves the defaults.
    void Load(xmlDoc* doc);
    // Writes every entry into `doc` (creating it when null). False, with the
    // message shown through `prompts`, when the root is not veltranelimited.
    bool Save(xml::Document& doc, IUserPrompts* prompts);

    using EntryMap = std::map<std::string, std::pair<std::string, std::string>>;  // name -> (value, description)

    bool Modified() const;
    EntryMap Entries() const;  // a copy

private:
    void RegisterDefaults();
    void Put(const std::string& name, const std::string& value, const std::string& description);

    mutable std::mutex mMutex;  // guards mEntries and mModified
    bool mModified = true;
    EntryMap mEntries;
};

// Loads the settings from the configuration file at `path`; a file that is
// missing or does not parse leaves the defaults. True when the file parsed.
bool LoadSettingsFromFile(CSettings& settings, const std::filesystem::path& path);

// "Save to file": reads the configuration file, saves the settings into it
// and writes it back atomically. A file that exists but does not parse is
// kept beside the new one (as "<name>.unreadable") instead of being lost.
bool SaveSettingsToFile(CSettings& settings, const std::filesystem::path& path, IUserPrompts* prompts,
                        std::string* error = nullptr);

}  // namespace common
