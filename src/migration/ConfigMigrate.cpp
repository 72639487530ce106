/*
 * Rewrites the switch port keys of a version 2 configuration file in place and reports what it
 * did. MigrateConfigurationFile parses the file, checks the root element, and returns early when
 * there is no version 2 config. Otherwise it converts the key of each port selected by
 * kVariablePorts through ConvertV2SwitchKey, then saves the whole document back to the same path.
 * The C entry point only forwards the path and returns the result code.
 */
#include "migration/ConfigMigrate.h"

#include "migration/V2KeyConversion.h"

#include "common/Xml.h"

#include <cstring>

namespace configmigrate {

namespace {

constexpr const char* kRootName = "veltranelimited";
constexpr const char* kVersion2Config = "/veltranelimited/kestrova/config[@version=\"2.0\"]";
// Ports with at least one internal-variable input action.
constexpr const char* kVariablePorts = "/veltranelimited/kestrova/config/module/items/item[actions/action[@type=\"8\"]]";

// Builds the report of a failed run, whose counts stay zero.
MigrationReport Failed(int result, std::string text) {
    MigrationReport report;
    report.nResult = result;
    report.szText = std::move(text);
    return report;
}

}  // namespace

MigrationReport MigrateConfigurationFile(const std::filesystem::path& path) {
    xml::ParseError parseError;
    xml::Document doc = xml::ParseFile(path, &parseError);
    if (!doc) return Failed(kMigrationParseFailed, "Unable to parse " + path.string() + ": " + parseError.message);

    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), kRootName) != 0) {
        return Failed(kMigrationBadRoot, "Not a configuration file (the root element is not veltranelimited): " + path.string());
    }

    MigrationReport report;
    // Such a file returns kMigrationDone and is never saved, so it stays untouched on disk.
    if (!xml::FirstNode(doc.get(), kVersion2Config)) {
        report.szText = "No version 2 configuration in " + path.string() + "; nothing changed";
        return report;
    }

    // Ports without a key, or with a key that ConvertV2SwitchKey rejects, count as kept and keep
    // their attribute. For example, key 0A1B2C3D01000800 becomes 0A1B2C3D01006500.
    for (xmlNode* item : xml::NodeSet(doc.get(), kVariablePorts)) {
        if (!xml::HasAttr(item, "key")) {
            ++report.nKeptKeys;
            continue;
        }
        auto converted = ConvertV2SwitchKey(xml::AttrText(item, "key"));
        if (!converted) {
            ++report.nKeptKeys;
            continue;
        }
        xml::SetAttr(item, "key", *converted);
        ++report.nConvertedKeys;
    }

    std::string saveError;
    // The edits exist only in memory until this save. A failed save returns a fresh report, so its
    // counts are zero.
    if (!xml::SaveFile(doc.get(), path, &saveError)) {
        return Failed(kMigrationSaveFailed, "Unable to save " + path.string() + ": " + saveError);
    }
    report.szText = "Converted " + std::to_string(report.nConvertedKeys) + " switch port key(s) in " + path.string();
    if (report.nKeptKeys > 0) report.szText += "; kept " + std::to_string(report.nKeptKeys) + " key(s) that are not version 2 switch keys";
    return report;
}

}  // namespace configmigrate

extern "C" __attribute__((visibility("default"))) int MigrateV2ConfigurationToV3(const char* path) {
    // A null path gives kMigrationParseFailed, the same code as an unreadable file.
    if (!path) return kMigrationParseFailed;
    return configmigrate::MigrateConfigurationFile(path).nResult;
}
