// Loads every shipped board description plug-in and holds its exports and its
// description to the contract the module tracker relies on.

#include "common/Xml.h"
#include "platform/DynamicLibrary.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using GetModuleInfoFn = int (*)(std::uint32_t*, void*);
using GetImageIDFn = int (*)();
using GetImageDataFn = int (*)(int, const void**, std::uint32_t*);

// The expected facts about one shipped plug-in, used as the test parameter.
struct Board {
    const char* product;
    const char* name;
    const char* tip;
    const char* swmode;  // null: no swmode attribute
    int switches;
    int leds;
    int descriptionId;
    int pictureId;
    bool bitmap;  // the picture is a Windows bitmap, not a JPEG
    // Whether the last byte of the reported description is NUL.
    bool trailingNul;
    bool defaultSwitch;  // every switch port carries an empty defaultswitch
};

// Ids may repeat across products, because each product is a separate plug-in with its own
// resources.
const Board kBoards[] = {
    {"4102", "KSV-HIO-64-128", "Kestrova Board - 64 Inputs / 128 Outputs", nullptr, 64, 128, 101, 102, false, true, false},
    {"3323", "PNX-OM1", "Overhead Main Panel, Part One", "2", 128, 256, 102, 282, true, false, true},
    {"4103", "KSV-HIO-128-256", "Kestrova Board - 128 Inputs / 256 Outputs", "2", 128, 256, 103, 104, false, true, false},
    {"32E2", "PNX-SYS2", "System 2 Card - 64 Inputs", nullptr, 64, 0, 101, 102, false, true, false},
};

// Names the parameter by its product in test output instead of printing the raw struct.
void PrintTo(const Board& board, std::ostream* out) { *out << board.product; }

const std::string kModule = "/veltranelimited/kestrova/module";

// SetUp loads the product's plug-in and resolves all three exports, so a missing library or export
// stops the test before any call is made.
class ShippedPlugin : public testing::TestWithParam<Board> {
protected:
    void SetUp() override {
        // Each product's plug-in is KestrovaModule<product>.so in the bin folder, for example
        // KestrovaModule4102.so.
        const auto path = testsupport::BinDir() / (std::string("KestrovaModule") + GetParam().product + ".so");
        std::string error;
        mLibrary = platform::DynamicLibrary::Load(path, &error);
        ASSERT_NE(mLibrary, nullptr) << error;
        mGetModuleInfo = mLibrary->Function<GetModuleInfoFn>("GetModuleInfo");
        mGetImageID = mLibrary->Function<GetImageIDFn>("GetImageID");
        mGetImageData = mLibrary->Function<GetImageDataFn>("GetImageData");
        ASSERT_NE(mGetModuleInfo, nullptr);
        ASSERT_NE(mGetImageID, nullptr);
        ASSERT_NE(mGetImageData, nullptr);
    }

    // The description as the tracker reads it: size first, then size + 1 zeroed bytes.
    std::string DescriptionText() {
        std::uint32_t size = 0;
        EXPECT_GT(mGetModuleInfo(&size, nullptr), 0);
        std::vector<char> buffer(size + 1, '\0');
        EXPECT_EQ(mGetModuleInfo(&size, buffer.data()), 0);
        // The extra zeroed byte ends the string even when the description carries no NUL of its
        // own.
        return std::string(buffer.data());
    }

    std::unique_ptr<platform::DynamicLibrary> mLibrary;
    GetModuleInfoFn mGetModuleInfo = nullptr;
    GetImageIDFn mGetImageID = nullptr;
    GetImageDataFn mGetImageData = nullptr;
};

TEST_P(ShippedPlugin, HandsOutTheDescriptionSizeFirst) {
    std::uint32_t size = 0;
    // With a null buffer the size comes back both as the return value and through the count, and
    // the two must agree.
    const int reported = mGetModuleInfo(&size, nullptr);
    ASSERT_GT(reported, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(reported), size);

    // One byte short: the size again, the buffer untouched.
    std::vector<unsigned char> buffer(size + 16, 0xAA);
    std::uint32_t count = size - 1;
    EXPECT_EQ(mGetModuleInfo(&count, buffer.data()), reported);
    EXPECT_EQ(count, size);
    // Counting 0xAA over the whole buffer proves that not one byte was written.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAA), static_cast<long>(buffer.size()));

    // Exactly the size: the text, nothing written beyond it.
    count = size;
    EXPECT_EQ(mGetModuleInfo(&count, buffer.data()), 0);
    EXPECT_EQ(buffer[size], 0xAA);
    // The description is XML text, so its first byte is '<'.
    EXPECT_EQ(buffer[0], '<');
    // The last copied byte is NUL only for the products whose description carries one.
    EXPECT_EQ(buffer[size - 1] == '\0', GetParam().trailingNul);

    // A larger buffer gets the same bytes.
    std::vector<unsigned char> larger(size + 16, 0x55);
    count = size + 16;
    EXPECT_EQ(mGetModuleInfo(&count, larger.data()), 0);
    // The first size bytes must match the exact-size copy, and the byte after them must keep its
    // 0x55 fill.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + size, larger.begin()));
    EXPECT_EQ(larger[size], 0x55);

    // Without a count there is nothing to report the size in.
    EXPECT_EQ(mGetModuleInfo(nullptr, nullptr), 0);
}

TEST_P(ShippedPlugin, DescribesTheModule) {
    const Board& board = GetParam();
    xml::ParseError error;
    auto doc = xml::ParseMemory(DescriptionText(), &error);
    ASSERT_NE(doc, nullptr) << error.message << " at line " << error.line;

    // The module element must exist at the absolute path kModule.
    xmlNode* module = xml::FirstNode(doc.get(), kModule);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(xml::AttrText(module, "name"), board.name);
    EXPECT_EQ(xml::AttrText(module, "tip"), board.tip);
    // The swmode attribute is present exactly when the board lists one, and it must then have that
    // value.
    EXPECT_EQ(xml::HasAttr(module, "swmode"), board.swmode != nullptr);
    if (board.swmode) {
        EXPECT_EQ(xml::AttrText(module, "swmode"), board.swmode);
    }

    std::vector<std::string> groups;
    for (xmlNode* ports : xml::NodeSet(doc.get(), kModule + "/portgroup/ports")) {
        groups.push_back(xml::AttrText(ports, "name"));
        EXPECT_EQ(xml::AttrText(ports, "configkey"), "9999");
        // The Switches group has type "08" and every other group "04", and all of them share
        // configkey "9999".
        EXPECT_EQ(xml::AttrText(ports, "type"), groups.back() == "Switches" ? "08" : "04") << groups.back();
    }
    // Boards without LEDs have only the Switches group, and the order of the groups is compared
    // too.
    const std::vector<std::string> expected =
        board.leds ? std::vector<std::string>{"Switches", "LEDs"} : std::vector<std::string>{"Switches"};
    EXPECT_EQ(groups, expected);
}

// Switch n is bit (n - 1) mod 8 of matrix word (n - 1) div 8 for 1..64 and of
// the word's high byte for 65..128; the column counts bits, the row words.
TEST_P(ShippedPlugin, SwitchPortsSitWhereTheirNumbersAreScanned) {
    auto doc = xml::ParseMemory(DescriptionText());
    ASSERT_NE(doc, nullptr);
    // Ports are taken in document order, so ports[n - 1] is switch n.
    const auto ports = xml::NodeSet(doc.get(), kModule + "/portgroup/ports[@name=\"Switches\"]/port");
    ASSERT_EQ(static_cast<int>(ports.size()), GetParam().switches);

    std::set<std::string> keys;
    for (int n = 1; n <= GetParam().switches; ++n) {
        xmlNode* port = ports[n - 1];
        const int bit = (n - 1) % 8;
        const bool highByte = n > 64;
        const int word = ((n - 1) % 64) / 8;
        const int x = bit + (highByte ? 8 : 0);
        char key[8];
        // For switch 70: bit 5, high byte, word (69 % 64) / 8 = 0 and x = 13, so the key is
        // "0013"; switch 1 gives "0000" and switch 64 gives "0707".
        std::snprintf(key, sizeof key, "%02d%02d", word, x);

        EXPECT_EQ(xml::AttrText(port, "name"), "Switch " + std::to_string(n));
        EXPECT_EQ(xml::AttrText(port, "switchx"), std::to_string(x)) << n;
        EXPECT_EQ(xml::AttrText(port, "switchy"), std::to_string(word)) << n;
        EXPECT_EQ(xml::AttrText(port, "configkey"), key) << n;
        EXPECT_EQ(xml::HasAttr(port, "defaultswitch"), GetParam().defaultSwitch) << n;
        // The value must be empty whether the attribute is present or not.
        EXPECT_EQ(xml::AttrText(port, "defaultswitch"), "") << n;
        keys.insert(key);
    }
    // The set catches two switches that map to the same word and bit.
    EXPECT_EQ(static_cast<int>(keys.size()), GetParam().switches) << "configuration keys must be unique";
}

TEST_P(ShippedPlugin, LedPortsAreKeyedByTheirNumber) {
    auto doc = xml::ParseMemory(DescriptionText());
    ASSERT_NE(doc, nullptr);
    const auto ports = xml::NodeSet(doc.get(), kModule + "/portgroup/ports[@name=\"LEDs\"]/port");
    ASSERT_EQ(static_cast<int>(ports.size()), GetParam().leds);
    for (int n = 1; n <= GetParam().leds; ++n) {
        xmlNode* port = ports[n - 1];
        EXPECT_EQ(xml::AttrText(port, "name"), "LED " + std::to_string(n));
        // LED n uses n, without padding, for both its configuration key and its segment.
        EXPECT_EQ(xml::AttrText(port, "configkey"), std::to_string(n));
        EXPECT_EQ(xml::AttrText(port, "ledsegment"), std::to_string(n));
    }
}

TEST_P(ShippedPlugin, HandsOutItsPictureById) {
    const Board& board = GetParam();
    // GetImageID must return the picture id listed for this board.
    const int id = mGetImageID();
    EXPECT_EQ(id, board.pictureId);

    const void* data = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(mGetImageData(id, &data, &size), 1);
    ASSERT_NE(data, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // At least four bytes are needed for the signature checks at both ends.
    ASSERT_GE(size, 4u);
    // A bitmap starts with "BM"; a JPEG starts with FF D8 and ends with FF D9.
    if (board.bitmap) {
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
    } else {
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        EXPECT_EQ(bytes[size - 2], 0xFF);
        EXPECT_EQ(bytes[size - 1], 0xD9);
    }
    // A few tens of KiB: a real drawing, yet small enough to ship four of.
    EXPECT_GT(size, 8u * 1024u);
    EXPECT_LT(size, 96u * 1024u);

    // The description's id names raw data, not a picture; unknown ids name nothing.
    for (int other : {board.descriptionId, 0, -1, id + 1}) {
        // untouched and otherSize hold sentinel values that a failed lookup must leave unchanged.
        const void* untouched = &size;
        std::uint32_t otherSize = 7;
        EXPECT_EQ(mGetImageData(other, &untouched, &otherSize), 0) << other;
        EXPECT_EQ(untouched, &size);
        EXPECT_EQ(otherSize, 7u);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, ShippedPlugin, testing::ValuesIn(kBoards),
                         [](const testing::TestParamInfo<Board>& param) {
                             // Test names end in Product plus the product code, for example
                             // Product32E2.
                             return std::string("Product") + param.param.product;
                         });

}  // namespace
