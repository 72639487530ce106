/*
 * Tests the key vocabulary shared by several parts of the engine. The recorder names keys by
 * virtual key and records first presses and modifier releases, and the help list exposes the key
 * table. VkKeyScan, the scan-code table and the X keysym mapping must round-trip every printable
 * character and match the FSUIPC tables. ReadWindowInfo reads window names from the fake backend
 * and the owner's executable name and MD5 from the process.
 */
#include "FakeKeystrokeBackend.h"
#include "channels/KeyRecorder.h"
#include "channels/KeystrokeHelp.h"
#include "channels/VirtualKeys.h"
#include "channels/X11KeyMap.h"
#include "channels/WindowInfo.h"
#include "common/Md5.h"
#include "fsuipc/KeyCodes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace channels {
namespace {

// A first press has neither flag bit, a repeat has only the previous-state bit, and a release has
// both.
constexpr std::uint32_t kDown = 0;
constexpr std::uint32_t kRepeat = kKeyFlagPreviousState;
constexpr std::uint32_t kUp = kKeyFlagPreviousState | kKeyFlagTransition;

TEST(KeyRecorderTest, NamesKeysByVirtualKey) {
    // Numpad digits share names with the top-row digits, separator 0x6C is named " ", 0x6D and
    // 0xBD are both "-", and keys without a name give an empty string.
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x08, "<BACK>"}, {0x10, "<Shift>"}, {0x11, "<CTRL>"}, {0x14, "<Cap Lock>"}, {0x20, "<Space>"},
        {0x30, "0"},      {0x39, "9"},       {0x60, "0"},      {0x69, "9"},          {0x41, "a"},
        {0x5A, "z"},      {0x6C, " "},       {0x6D, "-"},      {0xBD, "-"},          {0x70, "<F1>"},
        {0x87, "<F24>"},  {0xDC, "\\"},      {0xDE, "'"},      {0x5C, "<RWin>"},     {0x2E, "<DEL>"},
        {0x01, ""},       {0x88, ""},        {0xFF, ""},       {0x90, ""},
    };
    for (const auto& [virtualKey, name] : cases) EXPECT_EQ(RecorderKeyName(virtualKey), name) << int(virtualKey);
}

TEST(KeyRecorderTest, RecordsPressesAndOnlyModifierReleases) {
    // Repeats and releases of ordinary keys record nothing. Modifier releases record a closing
    // tag, except that RWin records its press but not its release.
    const struct {
        std::uint8_t virtualKey;
        std::uint32_t flags;
        const char* text;
    } cases[] = {
        {0x41, kDown, "a"},        {0x41, kRepeat, ""},       {0x41, kUp, ""},
        {0x11, kDown, "<CTRL>"},   {0x11, kRepeat, ""},       {0x11, kUp, "</CTRL>"},
        {0x10, kUp, "</Shift>"},   {0x12, kUp, "</ALT>"},     {0x5B, kUp, "</LWin>"},
        {0x5C, kDown, "<RWin>"},   {0x5C, kUp, ""},           {0x0D, kUp, ""},
        {0x01, kDown, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordedKeyText(c.virtualKey, c.flags), c.text) << int(c.virtualKey) << " " << std::hex << c.flags;
}

TEST(KeystrokeHelpTest, ListsTheKeyTableInItsOrder) {
    const auto list = KeystrokeHelpList();
    // Commands are sorted byte-wise, so "F1" comes directly before "F10".
    ASSERT_EQ(list.size(), 48u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& a, const auto& b) { return a.command < b.command; }));
    EXPECT_EQ(list.front().command, "ALT");
    EXPECT_EQ(list.front().description, "Presses (or releases) the ALT key");
    auto f10 = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.command == "F10"; });
    ASSERT_NE(f10, list.end());
    EXPECT_EQ((f10 - 1)->command, "F1");
    EXPECT_EQ(f10->description, "Presses the F10 key");
}

TEST(VirtualKeysTest, EveryPrintableCharacterHasAKeyThatRoundTrips) {
    for (int c = 0x20; c < 0x7F; ++c) {
        // The low byte is the virtual key and kVkScanShift marks a needed SHIFT, with 0xFFFF
        // meaning no key. 'A' gives 0x141 (key 0x41 plus SHIFT) and '<' gives 0x1BC.
        const std::uint16_t scan = VkKeyScan(static_cast<char>(c));
        ASSERT_NE(scan, 0xFFFF) << char(c);
        const auto virtualKey = static_cast<std::uint8_t>(scan & 0xFF);
        EXPECT_NE(MapVirtualKeyToScanCode(virtualKey), 0) << char(c);
        const unsigned long keysym = VirtualKeyToKeysym(virtualKey, false);
        ASSERT_NE(keysym, 0u) << char(c);
        EXPECT_EQ(KeysymToVirtualKey(keysym), virtualKey) << char(c);
        // Upper-case letters and the upper row of punctuation need SHIFT, nothing else does.
        const bool shifted = std::string(")!@#$%^&*(:+<_>?~{|}\"").find(char(c)) != std::string::npos ||
                             (c >= 'A' && c <= 'Z');
        EXPECT_EQ((scan & kVkScanShift) != 0, shifted) << char(c);
    }
    EXPECT_EQ(VkKeyScan('A'), 0x141);
    EXPECT_EQ(VkKeyScan('<'), 0x1BC);
    EXPECT_EQ(VkKeyScan('\xE9'), 0xFFFF);
}

TEST(VirtualKeysTest, KeysToWindowsAndKeysThroughFsuipcUseOneTable) {
    // Types 1 to 5 take their keys from the engine, type 6 from the FSUIPC records: one script, one set of keys.
    for (int c = 1; c < 256; ++c) {
        // Only the low bytes are compared, and characters above 0x7F reach both functions as the
        // same negative char.
        EXPECT_EQ(VkKeyScan(static_cast<char>(c)) & 0xFF, fsuipc::VirtualKeyFromChar(static_cast<char>(c)) & 0xFF)
            << std::hex << c;
    }
    for (int virtualKey = 0; virtualKey < 256; ++virtualKey) {
        const auto key = static_cast<std::uint8_t>(virtualKey);
        EXPECT_EQ(MapVirtualKeyToScanCode(key), fsuipc::ScanCodeFromVirtualKey(key)) << std::hex << virtualKey;
    }
    // A control character types its own key, never a bracket key.
    EXPECT_EQ(VkKeyScan('\x1B'), 0x1B);
    EXPECT_EQ(VkKeyScan('\n'), 0x0D);
    EXPECT_EQ(MapVirtualKeyToScanCode(0x1B), 0x01);
}

TEST(VirtualKeysTest, RecordedKeysComeBackFromTheirKeysyms) {
    // The hook reports what the recorder names, so every named key must survive the trip through X.
    for (int virtualKey = 1; virtualKey < 0xFF; ++virtualKey) {
        // Keys the recorder cannot name are not required to have a keysym.
        if (RecorderKeyName(static_cast<std::uint8_t>(virtualKey)).empty()) continue;
        const unsigned long keysym = VirtualKeyToKeysym(static_cast<std::uint8_t>(virtualKey), false);
        ASSERT_NE(keysym, 0u) << std::hex << virtualKey;
        EXPECT_EQ(KeysymToVirtualKey(keysym), virtualKey) << std::hex << virtualKey;
    }
}

TEST(WindowInfoTest, ReadsNamesParentAndTheOwnersExecutable) {
    testing::FakeKeystrokeBackend backend;
    backend.windows[1] = {"Frame", "Main", 0, 0};
    // Window 2 claims this test's own process id, so its executable can be read. Window 1 has
    // process 0, an unknown owner, which leaves its file name and MD5 empty.
    backend.windows[2] = {"Edit", "Frequency", 1, static_cast<int>(::getpid())};
    const WindowInfo child = ReadWindowInfo(backend, 2);
    EXPECT_EQ(child.text, "Frequency");
    EXPECT_EQ(child.className, "Edit");
    EXPECT_EQ(child.parentText, "Main");
    EXPECT_EQ(child.parentClassName, "Frame");
    // The expected name is that of the test binary itself.
    EXPECT_EQ(child.fileName, "channels_tests");
    // value() throws if the hash of the running executable cannot be computed.
    EXPECT_EQ(child.md5, common::Md5FileHex("/proc/self/exe").value());

    const WindowInfo top = ReadWindowInfo(backend, 1);
    EXPECT_EQ(top.parentText, "");
    EXPECT_EQ(top.fileName, "");  // owner unknown
    EXPECT_EQ(top.md5, "");
    EXPECT_EQ(ProcessExecutablePath(0x7FFFFFF0), "2");  // no such process: the error number
}

}  // namespace
}  // namespace channels
