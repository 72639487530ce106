#pragma once

#include "offsetcatalog/FSUIPCInfo.h"

#include <libxml/tree.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The catalogue file's name, looked for beside this library.
inline constexpr const char* kOffsetCatalogueFileName = "FSUIPCOffsets.xml";
// Shown when this library cannot tell where its own file lies.
inline constexpr const char* kOffsetCatalogueMissingText =
    "Error reading FSUIPC XML file.\nTry reinstalling or initiating a manual product update.";

// The sources of "FSUIPCOffsets.xml" and their variables, as the offset
// chooser lists them.
class COffsetCatalogue {
public:
    // The catalogue beside this library; empty when the library's own
    // folder cannot be found.
    static std::filesystem::path DefaultPath();

    // Replaces what was read before. False when the file is missing or is
    // not a readable XML document (nothing is listed then).
    bool LoadFile(const std::filesystem::path& path);
    bool LoadText(std::string_view text);

    // Source names in file order, duplicates included (the source list).
    const std::vector<std::string>& SourceNames() const { return mNames; }
    // Source name to its variables; sources of an equal name share one entry
    // holding the variables of all of them, and a name without variables has
    // no entry.
    const std::map<std::string, CFSUIPCInfo>& Sources() const { return mSources; }

private:
    void Clear();
    bool Read(xmlDoc* doc);

    std::vector<std::string> mNames;
    std::map<std::string, CFSUIPCInfo> mSources;
};
