/*
 * Extracts a description from an XML export file and classifies export file names. ReadDescription
 * reads either the board's export description or the description child of the first item,
 * returning failures as text in the same result. The two name checks work on the name alone,
 * without opening the file.
 */
#include "Description.h"

#include "common/Xml.h"

#include <algorithm>
#include <cctype>

namespace importfetch {

// Every failure comes back with ok false and a reason a caller can show as is.
DescriptionResult ReadDescription(const std::filesystem::path& file, bool completeBoard) {
    xml::Document doc = xml::ParseFile(file);
    if (!doc) return {false, "Error parsing document"};
    xmlNode* description = nullptr;
    if (completeBoard) {
        description = xml::FirstNode(doc.get(), "/veltranelimited/kestrova/export/description");
    } else {
        xmlNode* item = xml::FirstNode(doc.get(), "/veltranelimited/kestrova/export/items/item");
        if (!item) return {false, "Unable to locate item node"};
        description = xml::ChildElement(item, "description");
    }
    if (!description) return {false, "No description available."};
    return {true, xml::NodeText(description)};
}

// Case sensitive: "x-B-1.xml" counts as a complete board, "x-b-1.xml" does not.
bool IsCompleteBoardFile(const std::string& name) { return name.find("-B-") != std::string::npos; }

bool HasDescriptionType(const std::string& name) {
    // Names shorter than three characters cannot end in "xml".
    if (name.size() < 3) return false;
    std::string tail = name.substr(name.size() - 3);
    // Only the last three characters are compared, lowered first: "Board.XML" passes, but so does
    // "fooxml" with no dot.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == "xml";
}

}  // namespace importfetch
