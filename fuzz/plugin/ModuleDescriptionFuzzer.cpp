// Feeds arbitrary bytes to the board description reader as a plug-in's
// GetModuleInfo hands them over (the first byte picks how the plug-in plays
// the size handshake), then reads the module, its port groups and ports the
// way binding a board does. Any bytes must end in a description or a reason.
#include "tracker/ModulePlugin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const std::uint8_t* gData = nullptr;
std::uint32_t gSize = 0;
std::uint8_t gMode = 0;

// How the plug-in plays the handshake (the first byte modulo 4): 0 honestly;
// 1 reports one byte more than it copies; 2 copies nothing on the second
// call; 3 says it has no description.
int FuzzGetModuleInfo(std::uint32_t* size, void* buffer) {
    if (gMode == 3) return 0;
    if (!buffer) {
        *size = gSize + (gMode == 1 ? 1 : 0);
        return static_cast<int>(*size);
    }
    if (gMode == 2) return 1;
    std::memcpy(buffer, gData, std::min(gSize, *size));
    return 0;
}

void ReadLikeBinding(xmlDoc* doc) {
    const xmlNode* module = xml::FirstNode(doc, "/veltranelimited/kestrova/module");
    (void)xml::AttrText(module, "name");
    (void)xml::AttrText(module, "tip");
    (void)xml::AttrInt(module, "swmode");
    for (xmlNode* group : xml::NodeSet(doc, "/veltranelimited/kestrova/module/portgroup/ports")) {
        (void)xml::AttrInt(group, "type");
        (void)xml::AttrInt(group, "configkey");
        (void)xml::AttrText(group, "name");
        for (const xmlNode* port : xml::ChildElements(group, "port")) {
            for (const char* name : {"name", "tip", "configkey", "startsegment", "width", "zeroPad", "ledsegment",
                                     "switchx", "switchy", "reversetab", "dataline"}) {
                (void)xml::AttrText(port, name);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    gMode = data[0] % 4;
    gData = data + 1;
    gSize = static_cast<std::uint32_t>(size - 1);
    tracker::ModuleDescription description = tracker::ReadModuleDescription(FuzzGetModuleInfo, "fuzz.so");
    const bool ok = description.status == tracker::DescriptionStatus::Ok;
    if (ok != (description.document != nullptr) || ok != description.error.empty()) __builtin_trap();
    if (description.text.size() > gSize) __builtin_trap();
    if (description.text.find('\0') != std::string::npos) __builtin_trap();
    if (ok) ReadLikeBinding(description.document.get());
    return 0;
}
