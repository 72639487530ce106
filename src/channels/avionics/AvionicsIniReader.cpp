#include "channels/avionics/AvionicsIniReader.h"

#include "channels/avionics/OffsetText.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <unordered_map>

namespace avionics {

namespace {

constexpr std::string_view kSwitchId = "SWID:";
constexpr std::string_view kAddress = "Fsaddr:";
constexpr std::string_view kBit = "Bit:";
constexpr std::size_t kMaxSwitchAddress = 31;
constexpr std::size_t kLightAddressLength = 4;
constexpr std::size_t kMaxLightName = 1023;

std::string_view SkipBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::optional<int> ParseIdentifier(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The type names the "Offset Size" section gives to addresses; the first
// entry of an address wins, as with the profile functions.
class OffsetSizes {
public:
    explicit OffsetSizes(const std::vector<CProfileFile::Entry>* entries) {
        if (!entries) return;
        for (const auto& entry : *entries) mTypes.emplace(Lowered(entry.szKey), CanonicalTypeName(entry.szValue));
    }

    std::string TypeOf(std::string_view address, const std::string& fallback) const {
        auto it = mTypes.find(Lowered(address));
        return it == mTypes.end() ? fallback : it->second;
    }

private:
    std::unordered_map<std::string, std::string> mTypes;
};

// A "General" default type; `fallback` when the key is missing or empty.
std::string DefaultType(const CProfileFile& file, const char* key, const char* fallback) {
    const std::string value = file.String("General", key, "");
    return TrimBlanks(value).empty() ? std::string(fallback) : CanonicalTypeName(TrimBlanks(value));
}

// "<name> SWID:<identifier> Fsaddr:<address>"
std::optional<ChooserItem> ReadSwitch(std::string_view value) {
    const auto idAt = value.find(kSwitchId);
    if (idAt == std::string_view::npos) return std::nullopt;
    const auto addressAt = value.find(kAddress, idAt + kSwitchId.size());
    if (addressAt == std::string_view::npos) return std::nullopt;

    const auto name = TrimBlanks(value.substr(0, idAt));
    const auto identifier = TrimBlanks(value.substr(idAt + kSwitchId.size(), addressAt - idAt - kSwitchId.size()));
    const auto address = TrimBlanks(TrimBlanks(value.substr(addressAt + kAddress.size())).substr(0, kMaxSwitchAddress));
    if (name.empty() || identifier.empty() || address.empty()) return std::nullopt;
    const auto number = ParseIdentifier(identifier);
    if (!number || !ParseHexOffset(address)) return std::nullopt;

    ChooserItem item;
    item.szName = std::string(name);
    item.szOffset = std::string(address);
    item.nValue = *number;
    return item;
}

// "<name> Fsaddr:<4 characters> Bit:<digit>"
std::optional<ChooserItem> ReadLight(std::string_view value) {
    const auto addressAt = value.find(kAddress);
    if (addressAt == std::string_view::npos) return std::nullopt;
    const auto bitAt = value.find(kBit, addressAt + kAddress.size());
    if (bitAt == std::string_view::npos) return std::nullopt;

    const auto name = TrimBlanks(TrimBlanks(value.substr(0, addressAt)).substr(0, kMaxLightName));
    const auto address = TrimBlanks(SkipBlanks(value.substr(addressAt + kAddress.size(), bitAt - addressAt - kAddress.size())).substr(0, kLightAddressLength));
    const auto bit = SkipBlanks(value.substr(bitAt + kBit.size()));
    if (name.empty() || address.empty() || bit.empty()) return std::nullopt;
    if (EqualsIgnoringCase(name, "not used")) return std::nullopt;
    if (bit.front() < '0' || bit.front() > '9' || !ParseHexOffset(address)) return std::nullopt;

    ChooserItem item;
    item.szName = std::string(name);
    item.szOffset = std::string(address);
    item.nValue = bit.front() - '0';
    return item;
}

}  // namespace

ChooserList ReadAvionicsIni(const std::filesystem::path& path, ChooserDirection direction) {
    CProfileFile file;
    if (!file.LoadFile(path)) {
        ChooserList list;
        list.bReadable = false;
        return list;
    }
    return ReadAvionicsIni(file, direction);
}

ChooserList ReadAvionicsIni(const CProfileFile& file, ChooserDirection direction) {
    const bool input = direction == ChooserDirection::Input;
    const char* sectionName = input ? "SWITCH PASS THRU" : "Lights";
    ChooserList list;
    // A section that does not fit the buffer makes the file unreadable.
    for (const char* section : {"Offset Size", sectionName}) {
        if (file.SectionSize(section) > kSectionBufferSize) {
            list.bReadable = false;
            list.szMessage = kSectionTooLargeText;
            return list;
        }
    }

    const std::string fallback = input ? DefaultType(file, "InputDefault", "Word") : DefaultType(file, "OutputDefault", "Byte");
    const OffsetSizes sizes(file.Section("Offset Size"));
    const auto* entries = file.Section(sectionName);
    if (!entries) return list;
    for (const auto& entry : *entries) {
        auto item = input ? ReadSwitch(entry.szValue) : ReadLight(entry.szValue);
        if (!item) continue;
        item->szType = sizes.TypeOf(item->szOffset, fallback);
        list.items.push_back(std::move(*item));
    }
    return list;
}

}  // namespace avionics
