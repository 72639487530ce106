// Feeds arbitrary bytes to the configuration file reader as the program meets
// them at start-up: a file in the data folder read by CConfigFile::Load and by
// the settings store. Whatever the bytes, the reader must end in a
// configuration or a named problem, never a crash, a hang or a blow-up; what
// it read must write out and read back the same after one normalising pass.
#include "tracker/ConfigFile.h"
#include "tracker/ExportFile.h"

#include "common/Settings.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path gFile;

std::vector<tracker::ActionRecord> Rewrite(const std::string& serial, const std::string& key,
                                           const std::vector<tracker::ActionRecord>& actions) {
    tracker::TreeItemData port;
    port.szConfigKey = key;
    port.actions = actions;
    xml::Document doc = xml::ParseMemory("<veltranelimited><kestrova><config version=\"2.0\"><module serial=\"\"><items/>"
                                         "</module></config></kestrova></veltranelimited>");
    if (!doc) __builtin_trap();
    xmlNode* module = xml::FirstNode(doc.get(), "/veltranelimited/kestrova/config/module");
    xml::SetAttr(module, "serial", serial);
    xmlAddChild(xml::ChildElement(module, "items"), tracker::BuildPortItem(port));
    // Through text, as the file on disk would be.
    tracker::CConfigFile again(xml::ParseMemory(xml::ToString(doc.get())));
    if (again.Problem() != tracker::ConfigProblem::None || !again.Parsed()) __builtin_trap();
    return again.Actions(serial, key, {}, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/kestrova-config-fuzz-XXXXXX";
    if (!::mkdtemp(folder)) __builtin_trap();
    gFile = std::filesystem::path(folder) / "Kestrova.xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    xml::ParseError error;
    tracker::CConfigFile config = tracker::CConfigFile::Load(gFile, &error);
    const bool usable = config.Problem() == tracker::ConfigProblem::None;
    if (usable != config.Parsed()) __builtin_trap();  // the file exists, so no problem means it was read
    if (!usable) {
        if (config.ProblemDetail().empty() && config.Problem() != tracker::ConfigProblem::Empty) __builtin_trap();
        // What the tree reader refuses, the settings reader refuses too (a wrong root aside, which parses).
        common::CSettings settings;
        if (common::LoadSettingsFromFile(settings, gFile) != (config.Problem() == tracker::ConfigProblem::WrongRoot)) {
            __builtin_trap();
        }
        if (!config.StoredModules().empty()) __builtin_trap();
        return 0;
    }

    // The settings as start-up reads them (only their subtree is kept) must be
    // those of the whole tree.
    common::CSettings whole;
    whole.Load(config.Doc());
    common::CSettings streamed;
    if (!common::LoadSettingsFromFile(streamed, gFile)) __builtin_trap();
    if (streamed.Entries() != whole.Entries()) __builtin_trap();

    std::vector<std::string> seen;
    for (const auto& module : config.StoredModules()) {
        const bool first = std::find(seen.begin(), seen.end(), module.serial) == seen.end();
        if (first && config.ModuleName(module.serial) != module.displayName) __builtin_trap();
        seen.push_back(module.serial);
    }
    for (xmlNode* item : xml::NodeSet(config.Doc(), "/veltranelimited/kestrova/config/module/items/item[@key]")) {
        const std::string serial = xml::AttrText(item->parent->parent, "serial");
        const std::string key = xml::AttrText(item, "key");
        if (!config.Port(serial, key)) __builtin_trap();
        bool upgraded = false;
        const auto actions = config.Actions(serial, key, {}, &upgraded);
        const auto once = Rewrite(serial, key, actions);
        if (Rewrite(serial, key, once) != once) __builtin_trap();
    }
    return 0;
}
