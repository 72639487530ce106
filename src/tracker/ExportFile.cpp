/*
 * Builds and reads export files: XML under the root veltranelimited whose export element carries a
 * version, a date, an optional description and a list of port items. Parse, which ReadFile feeds,
 * refuses data that is too large, declares a document type, has another root, has no export
 * element or holds too many items or actions; the readers then work on bounded data. BuildPortItem
 * writes one port with its actions, and ReadItem reads one back through ReadActions. The remaining
 * helpers format the export date and file names.
 */
#include "ExportFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

namespace tracker {

namespace {

constexpr const char* kRoot = "veltranelimited";
constexpr const char* kItemsPath = "/veltranelimited/kestrova/export/items/item";

// Only the message is kept; code and line become 0. A null error pointer is ignored.
void Fail(ExportFileError* error, std::string message) {
    if (error) *error = {0, 0, std::move(message)};
}

// Counts the items and their actions the readers would decode, stopping as
// soon as either limit is passed.
bool WithinLimits(const std::vector<xmlNode*>& items, ExportFileError* error) {
    // Items are counted first, then the actions under every actions list of every item, stopping
    // at the first count that passes its limit.
    if (items.size() > CExportFile::kMaxItems) {
        Fail(error, "the file holds more than " + std::to_string(CExportFile::kMaxItems) + " items");
        return false;
    }
    std::size_t actions = 0;
    for (const xmlNode* item : items) {
        for (const xmlNode* list : xml::ChildElements(item, "actions")) {
            actions += xml::ChildElements(list, "action").size();
            if (actions > CExportFile::kMaxActions) {
                Fail(error, "the file holds more than " + std::to_string(CExportFile::kMaxActions) + " actions");
                return false;
            }
        }
    }
    return true;
}

ExportedPort ReadItem(const xmlNode* item, const EventLookup& lookup) {
    ExportedPort port;
    // hasKey records whether the attribute is present at all, apart from the text read on the next
    // line.
    port.hasKey = xml::HasAttr(item, "key");
    port.key = xml::AttrText(item, "key");
    port.displayName = xml::AttrText(item, "displayname");
    port.description = xml::NodeText(xml::ChildElement(item, "description"));
    port.flags = static_cast<std::uint32_t>(xml::AttrInt(item, "flags"));
    port.blankValue = xml::AttrText(item, "blankvalue");
    port.actions = ReadActions(item, lookup, &port.upgraded);
    return port;
}

}  // namespace

CExportFile::CExportFile(xml::Document doc) : mDoc(std::move(doc)) {}

CExportFile CExportFile::New(const std::string& date, const std::optional<std::string>& description) {
    xml::Document doc = xml::NewDocument(kRoot);
    xmlNode* exportNode = xml::FindOrCreateNode(doc.get(), "/veltranelimited/kestrova/export");
    xml::SetAttr(exportNode, "version", kVersion);
    xml::SetAttr(exportNode, "date", date);
    // The description element is written only when one is given; an empty string still writes it.
    if (description) xml::AddCDataChild(exportNode, "description", *description);
    xml::AddChild(exportNode, "items");
    return CExportFile(std::move(doc));
}

std::optional<CExportFile> CExportFile::Parse(std::string_view text, ExportFileError* error) {
    // The size is checked before any parsing is done.
    if (text.size() > kMaxBytes) {
        Fail(error, "the data is larger than " + std::to_string(kMaxBytes) + " bytes");
        return std::nullopt;
    }
    xml::ParseError parseError;
    xml::Document doc = xml::ParseMemory(text, &parseError);
    // Export files never declare a document type; one that does is not ours
    // and may be built to blow up when its entities are expanded.
    if (parseError.code == xml::kDocumentTypeRefused) {
        Fail(error, "the data declares a document type");
        return std::nullopt;
    }
    // Any other parse failure passes on the parser's own code, line and message.
    if (!doc) {
        if (error) *error = {parseError.code, parseError.line, parseError.message};
        return std::nullopt;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // The root's name is compared byte for byte with kRoot.
    if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), kRoot) != 0) {
        Fail(error, "the data is not an export (root element is not veltranelimited)");
        return std::nullopt;
    }
    CExportFile file(std::move(doc));
    if (!file.ExportNode()) {
        Fail(error, "the data holds no export element");
        return std::nullopt;
    }
    if (!WithinLimits(file.ItemNodes(), error)) return std::nullopt;
    // On success the error is reset to its default, so an error object reused from an earlier call
    // holds nothing stale.
    if (error) *error = {};
    return file;
}

std::optional<CExportFile> CExportFile::ReadFile(const std::filesystem::path& path, ExportFileError* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, "cannot open " + path.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Read in pieces and stop one past the limit: a huge file (or a device)
    // is refused without being read whole, and a small one costs only its size.
    std::string text;
    char piece[64 * 1024];
    // The loop stops once the text passes kMaxBytes, so at most one piece more than the limit is
    // read. A short last read still reports its count through gcount.
    while (text.size() <= kMaxBytes && in.read(piece, sizeof piece).gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
    }
    // bad() marks a read error; reaching the end of the file only sets eof and fail, which is not
    // an error here.
    if (in.bad()) {
        Fail(error, "cannot read " + path.string());
        return std::nullopt;
    }
    if (text.size() > kMaxBytes) {
        Fail(error, path.string() + " is larger than " + std::to_string(kMaxBytes) + " bytes");
        return std::nullopt;
    }
    return Parse(text, error);
}

xmlNode* CExportFile::ExportNode() const { return xml::FirstNode(mDoc.get(), "/veltranelimited/kestrova/export"); }

std::vector<xmlNode*> CExportFile::ItemNodes() const { return xml::NodeSet(mDoc.get(), kItemsPath); }

void CExportFile::AddItem(const TreeItemData& port) {
    xmlNode* items = xml::FindOrCreateNode(mDoc.get(), "/veltranelimited/kestrova/export/items");
    // The items element is created if it is absent, so adding works on a parsed file that lacks
    // one.
    xmlAddChild(items, BuildPortItem(port));
}

xmlNode* BuildPortItem(const TreeItemData& port) {
    xmlNode* item = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("item"));
    if (!port.strItemDisplayName.empty()) xml::SetAttr(item, "displayname", port.strItemDisplayName);
    if (!port.szConfigKey.empty()) xml::SetAttr(item, "key", port.szConfigKey);
    xml::AddCDataChild(item, "description", port.strDescription);
    xml::SetAttrInt(item, "flags", port.dwFlags);
    auto blank = port.portProperties.find(kPropBlankValue);
    // blankvalue is written only when the flags are nonzero and the port has that property.
    if (port.dwFlags != 0 && blank != port.portProperties.end()) xml::SetAttrInt(item, "blankvalue", blank->second);
    xmlNode* actions = xml::AddChild(item, "actions");
    for (const auto& action : port.actions) WriteAction(actions, action);
    return item;
}

std::string CExportFile::Version() const { return xml::AttrText(ExportNode(), "version"); }

std::string CExportFile::Date() const { return xml::AttrText(ExportNode(), "date"); }

std::string CExportFile::Description() const {
    return xml::NodeText(xml::ChildElement(ExportNode(), "description"));
}

std::size_t CExportFile::ItemCount() const { return ItemNodes().size(); }

std::optional<ExportedPort> CExportFile::FirstItem(const EventLookup& lookup) const {
    xmlNode* item = xml::FirstNode(mDoc.get(), kItemsPath);
    if (!item) return std::nullopt;
    return ReadItem(item, lookup);
}

std::vector<ExportedPort> CExportFile::Items(const EventLookup& lookup) const {
    std::vector<ExportedPort> ports;
    for (const xmlNode* item : ItemNodes()) ports.push_back(ReadItem(item, lookup));
    return ports;
}

std::string CExportFile::ToString() const { return xml::ToString(mDoc.get()); }

bool CExportFile::Save(const std::filesystem::path& path, std::string* error) const {
    return xml::SaveFile(mDoc.get(), path, error);
}

std::string FormatExportDate(const std::tm& local) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The classic locale keeps the day and month names in English whatever the user's locale is;
    // the hour is on a 12-hour clock followed by AM or PM.
    out << std::put_time(&local, "%A, %B %d, %Y at %I:%M:%S %p");
    return out.str();
}

std::string ExportDateNow() {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r is the POSIX reentrant form, filling a local copy instead of shared storage.
    localtime_r(&now, &local);
    return FormatExportDate(local);
}

// Key class 1 gives 'I', 2 gives 'O', and any other value gives 'U'.
char ExportDirectionLetter(int keyClass) {
    switch (keyClass) {
    case 1: return 'I';
    case 2: return 'O';
    default: return 'U';
    }
}

const char* ExportDirectionLabel(int keyClass) {
    switch (keyClass) {
    case 1: return "Input";
    case 2: return "Output";
    default: return "Unknown";
    }
}

std::string SafeFileName(std::string name) {
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Control characters, DEL, both slashes and : * ? " < > | become '_'; bytes above 0x7F
        // pass unchanged, so multibyte UTF-8 names survive. For example "A/B:C" becomes "A_B_C".
        if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
    }
    return name;
}

std::string ExportFileName(const std::string& aircraft, char letter, const std::string& function) {
    // The whole name is sanitised, so an aircraft "X/Y" with letter 'I' and function "Gear" gives
    // "X_Y-I-Gear.xml".
    return SafeFileName(aircraft + "-" + letter + "-" + function + ".xml");
}

}  // namespace tracker
