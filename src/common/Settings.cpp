/*
 * Holds named string settings, each with a description, under one mutex, and moves them to and
 * from an XML document. The constructor and Load both install the defaults first, so a default
 * survives when the file lacks that value. Load then takes each setting element and clears the
 * modified flag. Save writes each entry into the settings element, replacing the setting of the
 * same name or appending a new one. The file functions pair these with parsing, keep an unparsable
 * file aside, and write the document back.
 */
#include "Settings.h"

#include "AtomicFile.h"
#include "UserPrompts.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <system_error>

namespace common {

namespace {

std::string DownloadLocationDefault() {
    // The temporary folder, as the original takes it from TEMP; TMPDIR is the
    // name Linux users set.
    const char* temp = std::getenv("TEMP");
    if (!temp || !*temp) temp = std::getenv("TMPDIR");
    // Example: with TEMP unset and TMPDIR=/tmp the default is "/tmp", and with neither set it is
    // empty. Longer values are cut to 259 characters.
    if (!temp) return {};
    return std::string(temp).substr(0, 259);
}

}  // namespace

CSettings::CSettings() {
    std::lock_guard lock(mMutex);
    RegisterDefaults();
}

CSettings::~CSettings() = default;

void CSettings::RegisterDefaults() {
    // Callers hold the lock.
    Put("loggingenabled", "0", "Allows enabling of built in logging");
    Put("aircraft", "not configured", "Aircraft name.  Used for generation of export files.");
    Put("fsuipcreadinterval", "500", "Time (in ms) between FSUIPC read cycles");
    Put("showloadingmessage", "1", "Shows the loading module message on the Flight Simulator machine.");
    Put("fsuipcdisabled", "0", "Allows disabling of the FSUIPC interface.");
    Put("simconnectdisabled", "0", "Allows disabling of the SimConnect interface.");
    Put("downloadlocation", DownloadLocationDefault(), "Location for configuration files to be downloaded to.");
}

void CSettings::Put(const std::string& name, const std::string& value, const std::string& description) {
    // Replaces any earlier value and description of the same name. Every Put marks the settings
    // modified, the defaults included.
    mEntries[name] = {value, description};
    mModified = true;
}

bool CSettings::Modified() const {
    std::lock_guard lock(mMutex);
    return mModified;
}

CSettings::EntryMap CSettings::Entries() const {
    std::lock_guard lock(mMutex);
    return mEntries;
}

std::string CSettings::GetString(const std::string& name) const {
    std::lock_guard lock(mMutex);
    auto it = mEntries.find(name);
    return it == mEntries.end() ? std::string() : it->second.first;
}

bool CSettings::GetBool(const std::string& name) const {
    std::string value = GetString(name);
    // Only "1" or "true" in any case counts as true; "yes", "2" or a missing setting is false.
    return value == "1" || ::strcasecmp(value.c_str(), "true") == 0;
}

int CSettings::GetInt(const std::string& name) const { return xml::ParseDecimal(GetString(name)); }

void CSettings::SetString(const std::string& name, const std::string& value, const std::string& description) {
    std::lock_guard lock(mMutex);
    Put(name, value, description);
}

void CSettings::SetInt(const std::string& name, int value, const std::string& description) {
    SetString(name, xml::DecimalText(value), description);
}

void CSettings::Load(xmlDoc* doc) {
    std::lock_guard lock(mMutex);
    // Only the defaults are reset first, so names from an earlier load that the document does not
    // set remain.
    RegisterDefaults();
    for (xmlNode* node : xml::NodeSet(doc, "/veltranelimited/kestrova/settings/setting")) {
        std::string name = xml::AttrText(node, "name");
        std::string value = xml::AttrText(node, "value");
        if (name.empty() || value.empty()) continue;  // the default stays
        mEntries[name] = {value, xml::AttrText(node, "tip")};
    }
    // RegisterDefaults marked the settings modified, but a fresh load counts as unmodified.
    mModified = false;
}

bool CSettings::Save(xml::Document& doc, IUserPrompts* prompts) {
    if (!doc) doc = xml::NewDocument("veltranelimited");
    if (!doc) return false;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // A document with another root element is not touched, so the file is never rewritten under a
    // foreign root.
    if (root && std::strcmp(reinterpret_cast<const char*>(root->name), "veltranelimited") != 0) {
        if (prompts) {
            prompts->MessageBox("Invalid root node in xml file detected.  Save aborted", IUserPrompts::Icon::Error,
                                IUserPrompts::Buttons::Ok);
        }
        return false;
    }
    if (!xml::FindOrCreateNode(doc.get(), "/veltranelimited/kestrova")) return false;
    xmlNode* settings = xml::FindOrCreateNode(doc.get(), "/veltranelimited/kestrova/settings");
    if (!settings) return false;
    // The path of the settings element is computed once and anchors the per-name lookup below.
    const std::string settingsPath = xml::NodePath(settings);

    // The lock covers only the entries, which the document work above does not read.
    std::lock_guard lock(mMutex);
    for (const auto& [name, entry] : mEntries) {
        // Only name and value go into the new node. An existing node is swapped out whole, so any
        // other attributes it had are dropped.
        xmlNode* fresh = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("setting"));
        xml::SetAttr(fresh, "name", name);
        xml::SetAttr(fresh, "value", entry.first);
        xmlNode* existing = xml::FirstNode(doc.get(), settingsPath + "/setting[@name=" + xml::XPathLiteral(name) + "]");
        if (existing) {
            xmlReplaceNode(existing, fresh);
            xmlFreeNode(existing);
        } else {
            xmlAddChild(settings, fresh);
        }
    }
    mModified = false;
    return true;
}

bool LoadSettingsFromFile(CSettings& settings, const std::filesystem::path& path) {
    // Only the settings are kept: the configuration beside them may be large.
    xml::Document doc = xml::ParseFileKeeping(path, "/veltranelimited/kestrova/settings");
    settings.Load(doc.get());
    // Load runs whether or not the file parsed, and the result reports only whether it did.
    return doc != nullptr;
}

bool SaveSettingsToFile(CSettings& settings, const std::filesystem::path& path, IUserPrompts* prompts,
                        std::string* error) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    xml::Document doc = exists ? xml::ParseFile(path) : nullptr;
    // Keep an unreadable file: it may be the user's whole configuration.
    if (exists && !doc && !KeepUnreadableFile(path, error)) return false;
    if (!settings.Save(doc, prompts)) {
        if (error) *error = "the configuration file's root element is not veltranelimited";
        return false;
    }
    return xml::SaveFile(doc.get(), path, error);
}

}  // namespace common
