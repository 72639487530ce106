// Feeds arbitrary bytes to the FSUIPCOffsets.xml reader and reads back every
// variable of every source.
#include "offsetcatalog/OffsetCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    COffsetCatalogue catalogue;
    // A refused load must leave both the name list and the source map empty.
    if (!catalogue.LoadText(std::string_view(reinterpret_cast<const char*>(data), size))) {
        if (!catalogue.SourceNames().empty() || !catalogue.Sources().empty()) __builtin_trap();
        return 0;
    }
    // There may be fewer sources than names, but never more.
    if (catalogue.Sources().size() > catalogue.SourceNames().size()) __builtin_trap();
    for (const auto& [name, info] : catalogue.Sources()) {
        // Each loaded source must hold at least one item, and every item must have a bit number of
        // -1.
        if (info.CountItems() == 0) __builtin_trap();
        for (unsigned i = 0; i < info.CountItems(); ++i) {
            if (info.Get(i).nBit != -1) __builtin_trap();
        }
    }
    return 0;
}
