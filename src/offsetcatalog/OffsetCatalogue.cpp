/*
 * Reads the offset catalogue XML into source names and a variable list per name. LoadFile and
 * LoadText each clear the earlier result, parse, and hand the document to Read. Read walks the
 * source elements in file order and, once per distinct name, collects the variables of every
 * source of that name through ReadVariable.
 */
#include "offsetcatalog/OffsetCatalogue.h"

#include "common/Xml.h"
#include "platform/Folders.h"

#include <cstring>
#include <set>

namespace {

constexpr const char* kSourcesPath = "/veltranelimited/fsuipcoffsets/source";

bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Child elements map to string fields through a table of member pointers. Unknown children are
// ignored, a repeated element overwrites the earlier one, and signed is true only for the exact
// text Signed. nBit is not read here and stays -1.
FSUIPCData ReadVariable(const xmlNode* variable) {
    FSUIPCData data;
    struct Field {
        const char* element;
        std::string FSUIPCData::*member;
    };
    static const Field kFields[] = {
        {"offset", &FSUIPCData::szOffset},     {"fieldname", &FSUIPCData::szFieldName},   {"vartype", &FSUIPCData::szVarType},
        {"base", &FSUIPCData::szBase},         {"expression", &FSUIPCData::szExpression}, {"readwrite", &FSUIPCData::szReadWrite},
        {"category", &FSUIPCData::szCategory}, {"varname", &FSUIPCData::szVarName},       {"sizebites", &FSUIPCData::szSizeBits},
        {"sizebytes", &FSUIPCData::szSizeBytes}, {"usage", &FSUIPCData::szUsage},
    };
    for (const xmlNode* child = variable->children; child; child = child->next) {
        if (IsElement(child, "signed")) {
            data.bSigned = xml::NodeText(child) == "Signed";
            continue;
        }
        for (const auto& field : kFields) {
            if (IsElement(child, field.element)) {
                data.*field.member = xml::NodeText(child);
                break;
            }
        }
    }
    return data;
}

}  // namespace

std::filesystem::path COffsetCatalogue::DefaultPath() {
    // The address of a function in this library lets the platform layer find the library's own
    // folder.
    const auto folder = platform::LibraryFolder(reinterpret_cast<const void*>(&COffsetCatalogue::DefaultPath));
    if (folder.empty()) return {};
    return folder / kOffsetCatalogueFileName;
}

bool COffsetCatalogue::LoadFile(const std::filesystem::path& path) {
    Clear();
    xml::Document doc = xml::ParseFile(path);
    // A parse failure leaves both lists empty, because Clear has already run.
    return doc && Read(doc.get());
}

bool COffsetCatalogue::LoadText(std::string_view text) {
    Clear();
    xml::Document doc = xml::ParseMemory(text);
    return doc && Read(doc.get());
}

bool COffsetCatalogue::Read(xmlDoc* doc) {
    std::set<std::string> queried;
    for (xmlNode* source : xml::NodeSet(doc, kSourcesPath)) {
        std::string name = xml::AttrText(source, "name");
        mNames.push_back(name);
        // Every source of this name answers the query, so equal names share
        // their variables and one query per name is enough.
        if (!queried.insert(name).second) continue;
        // XPathLiteral quotes the name for the predicate. For example, two sources named A with 2
        // and 3 variables list A twice and give one entry of 5 variables, indexed 0 to 4.
        const auto variables = xml::NodeSet(doc, std::string(kSourcesPath) + "[@name=" + xml::XPathLiteral(name) + "]/variables/variable");
        if (variables.empty()) continue;
        CFSUIPCInfo info;
        for (const xmlNode* variable : variables) info.Add(ReadVariable(variable));
        mSources[name] = std::move(info);
    }
    // Once the document parses, reading succeeds even when it has no sources.
    return true;
}

void COffsetCatalogue::Clear() {
    mNames.clear();
    mSources.clear();
}
