/*
 * Reads and writes the XML configuration file whose root element is veltranelimited. Load parses
 * the file once and sorts any failure into a ConfigProblem. On success it indexes modules by
 * serial and port items by serial and key, so later lookups need no tree walk.
 * LoadConfigurationReporting adds a read-only warning and copies a damaged file aside before a
 * save would replace it. Saving and deleting each parse the file afresh, change only the modules
 * and items involved, and write the whole document back, so elements this code does not handle
 * survive.
 */
#include "ConfigFile.h"

#include "ExportFile.h"

#include "common/AtomicFile.h"
#include "common/Log.h"
#include "common/UserPrompts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tracker {

const char* const kInvalidRootMessage =
    "An invalid root node was detected.  Processing of config file has be suspended.";
// Filled with the negative result and the writer's reason: -13 gives "Error -13: " followed by
// that reason.
const char* const kSaveFailedFormat = "Unable to save the XML configuration file.\nError %d: %s";
const char* const kSaveChangesQuestion = "Your configuration has changed.  Do you wish to save your changes?";
// Follows the count, so two unstored ports read "2 changed port(s) could not be saved...".
const char* const kPortsNotStoredText =
    " changed port(s) could not be saved: the configuration file stores input and output ports of types 3 to 9 "
    "only. They stay marked as changed; the log names them.";

namespace {

constexpr const char* kRoot = "veltranelimited";
constexpr const char* kCategory = "MainFrame";

// A null node, as from a document without a root, is never the root.
bool IsRoot(const xmlNode* node) {
    return node && std::strcmp(reinterpret_cast<const char*>(node->name), kRoot) == 0;
}

// The write's own negative result: the system error it stopped at, or -1
// when none was set (such as a document that could not be serialised).
int FailedWriteResult(int error) { return error > 0 ? -error : -1; }

// result defaults to -1 for failures that happen before any write, such as a file that could not
// be copied aside.
void ShowSaveFailed(common::IUserPrompts& prompts, const std::string& why, int result = -1) {
    char text[1024];
    std::snprintf(text, sizeof text, kSaveFailedFormat, result, why.c_str());
    prompts.MessageBox(text, common::IUserPrompts::Icon::Error, common::IUserPrompts::Buttons::Ok);
}

// Finds module and item elements of the file being saved without walking
// the whole document for every item.
class SaveIndex {
public:
    // Existing modules are indexed once by serial; when a serial repeats, the first module in
    // document order is the one written to.
    explicit SaveIndex(xmlNode* config) : mConfig(config) {
        for (xmlNode* module : xml::ChildElements(config, "module")) {
            mModules.try_emplace(xml::AttrText(module, "serial"), module);
        }
    }

    // The `module` element of `serial`, appended when missing.
    xmlNode* Module(const std::string& serial) {
        // try_emplace with null reserves the slot, so a missing module is appended once and found
        // on later calls.
        auto [it, added] = mModules.try_emplace(serial, nullptr);
        if (added) {
            it->second = xml::AddChild(mConfig, "module");
            xml::SetAttr(it->second, "serial", serial);
        }
        return it->second;
    }

    // Replaces the module's item of that key in place, or appends it.
    void PutItem(xmlNode* module, const std::string& key, xmlNode* fresh) {
        // New items go to the items list that ChildElement returns, which is created when the
        // module has none, while lookups cover every items list.
        auto& items = ItemsOf(module);
        xmlNode* list = xml::ChildElement(module, "items");
        if (!list) list = xml::AddChild(module, "items");
        auto it = items.find(key);
        if (it != items.end()) {
            xmlReplaceNode(it->second, fresh);  // same place, so the order of items stays
            // xmlReplaceNode only unlinks the old node, so it is freed here. The map then points
            // at the fresh node, so a later put of the same key replaces it again.
            xmlFreeNode(it->second);
            it->second = fresh;
        } else {
            xmlAddChild(list, fresh);
            items.emplace(key, fresh);
        }
    }

private:
    std::map<std::string, xmlNode*>& ItemsOf(xmlNode* module) {
        // A module's items are scanned on first use only; items without a key are never found and
        // so never replaced.
        auto [it, added] = mItems.try_emplace(module);
        if (added) {
            for (xmlNode* list : xml::ChildElements(module, "items")) {
                for (xmlNode* item : xml::ChildElements(list, "item")) {
                    if (xml::HasAttr(item, "key")) it->second.try_emplace(xml::AttrText(item, "key"), item);
                }
            }
        }
        return it->second;
    }

    xmlNode* mConfig;
    std::map<std::string, xmlNode*> mModules;
    std::map<xmlNode*, std::map<std::string, xmlNode*>> mItems;
};


}  // namespace

// Builds the index at once, so lookups never meet a document without one.
CConfigFile::CConfigFile(xml::Document doc) : mDoc(std::move(doc)) { BuildIndex(); }

CConfigFile CConfigFile::Load(const std::filesystem::path& path, xml::ParseError* error) {
    xml::ParseError parseError;
    xml::Document doc = xml::ParseFile(path, &parseError);
    // The caller's error is filled even on success, with whatever the parser reported.
    if (error) *error = parseError;
    CConfigFile config;
    if (doc) {
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        if (IsRoot(root)) return CConfigFile(std::move(doc));
        config.mProblem = ConfigProblem::WrongRoot;
        // The parsed document is dropped: a wrong root yields a file with no content, only the
        // problem and a detail that names the root found.
        config.mProblemDetail = std::string("the root element is ") + (root ? reinterpret_cast<const char*>(root->name) : "missing");
        return config;
    }
    std::error_code ec;
    // A missing file is no problem: the result has no document and ConfigProblem::None. An error
    // while checking falls through and is classed below.
    if (!std::filesystem::exists(path, ec) && !ec) return config;  // no file yet: nothing stored
    config.mProblemDetail = parseError.line > 0 ? "line " + std::to_string(parseError.line) + ": " + parseError.message
                                                : parseError.message;
    if (parseError.code == xml::kFileUnreadable) {
        config.mProblem = ConfigProblem::Unreadable;
    } else if (parseError.code == xml::kDocumentTypeRefused) {
        config.mProblem = ConfigProblem::DocumentType;
    } else if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec) {
        config.mProblem = ConfigProblem::Empty;
    } else {
        config.mProblem = ConfigProblem::NotXml;
    }
    return config;
}

const char* DescribeConfigProblem(ConfigProblem problem) {
    switch (problem) {
    case ConfigProblem::None: return "no problem";
    case ConfigProblem::Unreadable: return "the file cannot be read";
    case ConfigProblem::Empty: return "the file is empty";
    case ConfigProblem::NotXml: return "not well-formed XML";
    case ConfigProblem::DocumentType: return "it declares a document type";
    case ConfigProblem::WrongRoot: return "wrong root element";
    }
    return "unknown problem";
}

CConfigFile LoadConfigurationReporting(const std::filesystem::path& path, common::CLog& log,
                                       const std::function<void(const std::string&)>& report) {
    CConfigFile config = CConfigFile::Load(path);
    const ConfigProblem problem = config.Problem();
    if (problem == ConfigProblem::None) {
        // Saving will refuse it; better said now than after the user's edits.
        if (config.Parsed() && common::IsReadOnlyFile(path)) {
            log.Write(3, kCategory, "The configuration file %s is read-only; changes cannot be saved\n", path.c_str());
            if (report) report("The configuration file " + path.filename().string() + " is read-only; changes cannot be saved");
        }
        return config;
    }
    // A file the next save would replace is copied aside now, so the message
    // can say where the user's bytes are. A file that cannot be read, or one
    // with another root, is never replaced: saving refuses it.
    std::filesystem::path kept = path;
    // Unreadable and WrongRoot files stay in place, and the message points at the original path.
    const bool saveReplacesIt = problem == ConfigProblem::Empty || problem == ConfigProblem::NotXml ||
                                problem == ConfigProblem::DocumentType;
    if (saveReplacesIt) {
        std::string error;
        // On success kept holds the copy's path; on failure the error is logged and the message
        // names the original.
        if (!common::KeepUnreadableFile(path, &error, &kept)) {
            log.Write(1, kCategory, "%s\n", error.c_str());
            kept = path;
        }
    }
    // The log carries the problem's detail, while the report to the user gives only the file name.
    log.Write(3, kCategory, "The configuration file %s could not be read (%s: %s); the original is kept as %s\n",
              path.c_str(), DescribeConfigProblem(problem), config.ProblemDetail().c_str(), kept.c_str());
    if (report) {
        report("The configuration could not be read (" + std::string(DescribeConfigProblem(problem)) +
               "); the original is kept as " + kept.filename().string());
    }
    return config;
}

void CConfigFile::BuildIndex() {
    // Document order, first one wins: the same answers as the first node of
    // module[@serial=...]/items/item[@key=...].
    for (const xmlNode* module : xml::NodeSet(mDoc.get(), "/veltranelimited/kestrova/config/module")) {
        std::string serial = xml::AttrText(module, "serial");
        mModules.try_emplace(serial, module);
        for (const xmlNode* items : xml::ChildElements(module, "items")) {
            for (const xmlNode* item : xml::ChildElements(items, "item")) {
                // Items without a key cannot be looked up, so they are skipped.
                if (!xml::HasAttr(item, "key")) continue;
                mPorts.try_emplace({serial, xml::AttrText(item, "key")}, item);
            }
        }
    }
}

std::string CConfigFile::ModuleName(const std::string& serial) const {
    auto it = mModules.find(serial);
    // An unknown serial gives an empty name.
    return it == mModules.end() ? std::string() : xml::AttrText(it->second, "displayname");
}

std::optional<StoredPort> CConfigFile::Port(const std::string& serial, const std::string& key) const {
    auto it = mPorts.find({serial, key});
    if (it == mPorts.end()) return std::nullopt;
    StoredPort port;
    port.node = it->second;
    port.displayName = xml::AttrText(it->second, "displayname");
    port.description = xml::NodeText(xml::ChildElement(it->second, "description"));
    // Read as a signed integer and cast to unsigned, so a stored -1 becomes 0xFFFFFFFF.
    port.flags = static_cast<std::uint32_t>(xml::AttrInt(it->second, "flags"));
    port.blankValue = xml::AttrText(it->second, "blankvalue");
    return port;
}

std::vector<ActionRecord> CConfigFile::Actions(const std::string& serial, const std::string& key,
                                               const EventLookup& lookup, bool* upgraded) const {
    auto it = mPorts.find({serial, key});
    if (it == mPorts.end()) {
        // An unknown port resets upgraded here, because ReadActions is not reached.
        if (upgraded) *upgraded = false;
        return {};
    }
    return ReadActions(it->second, lookup, upgraded);
}

std::vector<StoredModule> CConfigFile::StoredModules() const {
    std::vector<StoredModule> modules;
    // Unlike the index, this lists every module element, repeated serials included.
    for (const xmlNode* module : xml::NodeSet(mDoc.get(), "/veltranelimited/kestrova/config/module")) {
        modules.push_back({xml::AttrText(module, "serial"), xml::AttrText(module, "displayname")});
    }
    return modules;
}

bool SaveConfiguration(const std::filesystem::path& path, const std::vector<TreeItemData*>& items,
                       common::IUserPrompts& prompts, common::CLog& log) {
    log.Write(0, kCategory, "Saving changes\n");
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // The existing file is parsed again so that everything besides the edited items is written
    // back as it was.
    xml::Document doc = exists ? xml::ParseFile(path) : nullptr;
    if (!doc) {
        // An unreadable file is kept aside rather than overwritten.
        std::string error;
        // A file that exists but does not parse is copied aside first; if that fails, the save
        // stops before anything is written.
        if (exists && !common::KeepUnreadableFile(path, &error)) {
            ShowSaveFailed(prompts, error);
            return false;
        }
        doc = xml::NewDocument(kRoot);
    }
    // A document without a root gets one, and any other root stops the save with
    // kInvalidRootMessage.
    if (!xmlDocGetRootElement(doc.get())) xml::FindOrCreateNode(doc.get(), "/veltranelimited");
    if (!IsRoot(xmlDocGetRootElement(doc.get()))) {
        prompts.MessageBox(kInvalidRootMessage, common::IUserPrompts::Icon::Error, common::IUserPrompts::Buttons::Ok);
        return false;
    }

    std::unique_ptr<SaveIndex> index;
    std::size_t notStored = 0;
    for (TreeItemData* item : items) {
        if (!item || !item->bModified) continue;
        const bool isModule = item->enumTreeItemType == kItemModule;
        // Any non-module item whose nType is 3 to 9 is saved as a port item; a port item of nType
        // 2 is counted as not stored.
        const bool isPort = item->nType >= 3 && item->nType <= 9 && !isModule;
        if (!isModule && !isPort) {
            // The file keeps input and output ports only; the edit stays marked
            // so that it is not taken for saved.
            if (item->enumTreeItemType == kItemPort) {
                log.Write(1, kCategory, "Port %s (%s) is not saved: ports of type %d are not stored in the configuration file\n",
                          item->szConfigKey.c_str(), item->strItemDisplayName.c_str(), item->nType);
                ++notStored;
            }
            continue;
        }
        item->bModified = false;
        if (!index) {
            // Only a save that writes something gets the config element.
            xmlNode* config = xml::FindOrCreateNode(doc.get(), "/veltranelimited/kestrova/config");
            xml::SetAttr(config, "version", "2.0");
            index = std::make_unique<SaveIndex>(config);
        }
        log.Write(0, kCategory, "Saving module --> %s\n", item->szModuleSerialNumber.c_str());
        xmlNode* module = index->Module(item->szModuleSerialNumber);
        if (isModule) {
            // An empty display name leaves any stored one in place.
            if (!item->strItemDisplayName.empty()) xml::SetAttr(module, "displayname", item->strItemDisplayName);
        } else {
            // BuildPortItem makes a fresh item element, and PutItem puts it where the item of the
            // same key stood.
            index->PutItem(module, item->szConfigKey, BuildPortItem(*item));
        }
    }

    std::string error;
    // errno is cleared so that FailedWriteResult sees only this write's error: errno 13 gives -13,
    // and no error gives -1.
    errno = 0;
    if (!xml::SaveFile(doc.get(), path, &error)) {
        ShowSaveFailed(prompts, error, FailedWriteResult(errno));
        return false;
    }
    // The warning comes only after a successful write.
    if (notStored > 0) {
        prompts.MessageBox(std::to_string(notStored) + kPortsNotStoredText, common::IUserPrompts::Icon::Warning,
                           common::IUserPrompts::Buttons::Ok);
    }
    return true;
}

DeleteResult DeleteModuleConfiguration(const std::filesystem::path& path, const std::string& serial,
                                       common::IUserPrompts& prompts, common::CLog& log) {
    log.Write(0, kCategory, "Reading XML into memory\n");
    xml::Document doc = xml::ParseFile(path);
    // A file that does not parse deletes nothing, and only the log records why.
    if (!doc) {
        log.Write(1, kCategory, "Unable to read XML.  Aborting\n");
        return DeleteResult::Failed;
    }
    if (!IsRoot(xmlDocGetRootElement(doc.get()))) {
        log.Write(1, kCategory, "Root node missing.  Aborting\n");
        prompts.MessageBox(kInvalidRootMessage, common::IUserPrompts::Icon::Error, common::IUserPrompts::Buttons::Ok);
        return DeleteResult::Failed;
    }
    xmlNode* module =
        xml::FirstNode(doc.get(), "/veltranelimited/kestrova/config/module[@serial=" + xml::XPathLiteral(serial) + "]");
    // NotFound returns before any write, so the file is left untouched.
    if (!module) return DeleteResult::NotFound;
    // Unlinking first detaches the module from its parent, so the document no longer refers to the
    // node once it is freed.
    xmlUnlinkNode(module);
    xmlFreeNode(module);
    std::string error;
    errno = 0;
    if (!xml::SaveFile(doc.get(), path, &error)) {
        ShowSaveFailed(prompts, error, FailedWriteResult(errno));
        return DeleteResult::Failed;
    }
    return DeleteResult::Deleted;
}

}  // namespace tracker
