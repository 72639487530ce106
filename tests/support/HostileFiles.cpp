/*
 * Builds the shared table of bad configuration files and writes any one of them to disk. Most
 * entries are fixed text. The entity-expansion document is generated, and the folder entry is made
 * by PlaceHostileFile as a directory with one file inside.
 */
#include "HostileFiles.h"

#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;

std::string EntityExpansionDocument() {
    // e is 100 uses of a 1,000-character entity; ten attributes an element.
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE veltranelimited [\n<!ENTITY x \"" + std::string(1000, 'x') +
                       "\">\n<!ENTITY e \"";
    // Each "&x;" stands for 1000 characters, so e expands to 100,000.
    for (int i = 0; i < 100; ++i) text += "&x;";
    text += "\">\n]>\n<veltranelimited><kestrova><config version=\"2.0\"><module serial=\"0A1B2C3D\"><items>";
    for (int i = 0; i < 2000; ++i) {
        text += "<i";
        // Names 'a' to 'j' give ten attributes per element. Over 2000 elements that makes 20,000
        // uses of e, or 2,000,000,000 characters once expanded.
        for (char name = 'a'; name < 'k'; ++name) text += std::string(" ") + name + "=\"&e;\"";
        text += "/>";
    }
    return text + "</items></module></config></kestrova></veltranelimited>\n";
}

std::vector<HostileFile> HostileConfigurationFiles() {
    const std::string good = "<veltranelimited><kestrova><config version=\"2.0\"><module serial=\"0A1B2C3D\" "
                             "displayname=\"Overhead\"><items/></module></config></kestrova></veltranelimited>";
    return {
        {"Truncated", good.substr(0, good.size() / 2), false, "not well-formed XML", true},
        {"Binary", std::string("\x7f" "ELF\2\1\1\0\0\0\0\xff\xfe<\0v\0", 18), false, "not well-formed XML", true},
        {"Empty", "", false, "the file is empty", true},
        {"WrongRoot", "<settings><kestrova><config version=\"2.0\"/></kestrova></settings>", false, "wrong root element",
         false},
        {"EntityExpansion", EntityExpansionDocument(), false, "it declares a document type", true},
        {"Folder", "", true, "the file cannot be read", false},
    };
}

void PlaceHostileFile(const HostileFile& file, const fs::path& path) {
    if (file.folder) {
        fs::create_directory(path);
        std::ofstream(path / "inside") << "kept";
        return;
    }
    // Binary mode writes every byte unchanged, zeros included.
    std::ofstream(path, std::ios::binary) << file.text;
}

}  // namespace testsupport
