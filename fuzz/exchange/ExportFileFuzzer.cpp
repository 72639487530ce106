// Feeds arbitrary bytes to the export file reader. What it accepts is
// written out as an export again and read back: after one such pass the
// ports must not change any more (the first pass may normalise line breaks,
// numbers and the old resend form).
#include "tracker/ExportFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool Same(const tracker::ExportedPort& a, const tracker::ExportedPort& b) {
    return a.hasKey == b.hasKey && a.key == b.key && a.displayName == b.displayName &&
           a.description == b.description && a.flags == b.flags && a.blankValue == b.blankValue &&
           a.actions == b.actions;
}

tracker::TreeItemData AsPort(const tracker::ExportedPort& item) {
    tracker::TreeItemData port;
    port.strItemDisplayName = item.displayName;
    port.szConfigKey = item.key;
    port.strDescription = item.description;
    port.dwFlags = item.flags;
    if (!item.blankValue.empty()) port.portProperties[tracker::kPropBlankValue] = xml::ParseDecimal(item.blankValue);
    port.actions = item.actions;
    return port;
}

std::vector<tracker::ExportedPort> Rewrite(const std::vector<tracker::ExportedPort>& items) {
    tracker::CExportFile file = tracker::CExportFile::New("date", std::string("description"));
    for (const auto& item : items) file.AddItem(AsPort(item));
    tracker::ExportFileError error;
    auto again = tracker::CExportFile::Parse(file.ToString(), &error);
    if (!again) __builtin_trap();  // our own output must always read back
    return again->Items({});
}

void Check(const std::vector<tracker::ExportedPort>& a, const std::vector<tracker::ExportedPort>& b) {
    if (a.size() != b.size()) __builtin_trap();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tracker::ExportFileError error;
    auto file = tracker::CExportFile::Parse(text, &error);
    if (!file) {
        if (error.message.empty() && error.code == 0) __builtin_trap();  // every refusal says why
        return 0;
    }
    (void)file->Version();
    (void)file->Date();
    (void)file->Description();
    const auto items = file->Items({});
    if (items.size() != file->ItemCount() || items.size() > tracker::CExportFile::kMaxItems) __builtin_trap();
    const auto first = file->FirstItem({});
    if (first.has_value() != !items.empty()) __builtin_trap();
    if (first && !Same(*first, items.front())) __builtin_trap();

    const auto once = Rewrite(items);
    Check(once, Rewrite(once));
    return 0;
}
