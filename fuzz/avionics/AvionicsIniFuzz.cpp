// Feeds arbitrary bytes to the AST_SDK.ini / Sim-Avionics.ini reader in both
// directions and turns every item into an action.
#include "channels/avionics/AvionicsAction.h"
#include "channels/avionics/AvionicsIniReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    avionics::CProfileFile file;
    // The same loaded file serves both reads below, so the input and output directions see
    // identical text.
    file.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));

    const auto inputs = avionics::ReadAvionicsIni(file, avionics::ChooserDirection::Input);
    for (const auto& item : inputs.items) {
        // Every input item must carry a name and must turn into a switch action; either failure
        // stops the run.
        if (item.szName.empty() || !avionics::SwitchInputAction(item)) __builtin_trap();
    }
    const auto outputs = avionics::ReadAvionicsIni(file, avionics::ChooserDirection::Output);
    for (const auto& item : outputs.items) {
        // Output items must have a value from 0 through 9 and an offset of at most four characters
        // before they are converted.
        if (item.szName.empty() || item.nValue < 0 || item.nValue > 9 || item.szOffset.size() > 4) __builtin_trap();
        if (!avionics::LightOutputAction(item)) __builtin_trap();
    }
    // An input read that reports the file unreadable must have produced no items.
    if (!inputs.bReadable && !inputs.items.empty()) __builtin_trap();
    return 0;
}
