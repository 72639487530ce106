// Feeds arbitrary bytes to the SysVar.txt reader and turns every item into
// an input and an output action.
#include "channels/avionics/AvionicsAction.h"
#include "channels/avionics/SysVarReader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const auto list = avionics::ReadSysVar(in);
    for (const auto& item : list.items) {
        if (item.szName.empty() || item.szOffset.empty() || item.nValue < -1 || item.nValue > 31) __builtin_trap();
        if (!item.szConversion.empty() && item.szConversion != "#*" + item.szMultiplier) __builtin_trap();
        const auto input = avionics::PmSystemsInputAction(item, "setbit");
        const auto output = avionics::PmSystemsOutputAction(item, "bit");
        if (!input || !output || input->bBit != (item.nValue != -1)) __builtin_trap();
    }
    return 0;
}
