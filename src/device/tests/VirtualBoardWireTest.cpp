/*
 * Tests the wire encoding of a board identity: EncodeIdentity turns a wire::Identity into bytes
 * and DecodeIdentity parses them back, giving a falsy result when it refuses. Sample builds the
 * identity each test starts from. The tests check that every field survives a round trip, that
 * every cut-short prefix and a wrong leading kind byte are refused, that a string length above
 * kMaxStringChars is refused even when enough bytes follow, and that the encoder cuts longer
 * strings so its own output always decodes.
 */
#include "device/hid/VirtualBoardWire.h"

#include <gtest/gtest.h>

namespace {

namespace wire = device::hid::wire;

wire::Identity Sample() {
    wire::Identity identity;
    identity.vendorId = 0x07C0;
    identity.productId = 0x03EA;
    identity.version = 0x1020;
    identity.interfaces = 0x01;
    identity.serial = u"AB12";
    identity.string0.assign(1, char16_t{0x0409});
    return identity;
}

TEST(VirtualBoardWireTest, IdentityRoundTrips) {
    const auto bytes = wire::EncodeIdentity(Sample());
    const auto decoded = wire::DecodeIdentity(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->vendorId, 0x07C0);
    EXPECT_EQ(decoded->productId, 0x03EA);
    EXPECT_EQ(decoded->version, 0x1020);
    EXPECT_EQ(decoded->interfaces, 0x01);
    EXPECT_EQ(decoded->serial, u"AB12");
    EXPECT_EQ(decoded->string0, std::u16string(1, char16_t{0x0409}));
}

TEST(VirtualBoardWireTest, EveryCutShortIdentityIsRefused) {
    const auto bytes = wire::EncodeIdentity(Sample());
    // Each length from zero up to one byte short of the whole encoding is tried, so a decoder that
    // reads any field without checking what remains fails here.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(wire::DecodeIdentity(bytes.data(), length)) << length;
    }
}

TEST(VirtualBoardWireTest, MalformedIdentitiesAreRefused) {
    auto wrongKind = wire::EncodeIdentity(Sample());
    // Byte 0 holds the message kind; with kReport there the whole buffer must be refused.
    wrongKind[0] = wire::kReport;
    EXPECT_FALSE(wire::DecodeIdentity(wrongKind.data(), wrongKind.size()));

    // A string longer than any board sends, with the bytes to back it.
    std::vector<std::uint8_t> huge{wire::kIdentity, 0xC0, 0x07, 0xEA, 0x03, 0x20, 0x10, 0x03,
                                   static_cast<std::uint8_t>(wire::kMaxStringChars + 1)};
    // Two bytes per claimed character plus one spare follow, so the refusal can only come from the
    // length limit and not from running out of bytes.
    huge.resize(huge.size() + 2 * (wire::kMaxStringChars + 1) + 1, 'A');
    EXPECT_FALSE(wire::DecodeIdentity(huge.data(), huge.size()));

    // Longer strings are cut when sent, so what is sent can be read back.
    auto longSerial = Sample();
    // 200 characters is more than kMaxStringChars, as the size check below relies on; the decoded
    // serial comes back with exactly that maximum.
    longSerial.serial.assign(200, u'X');
    const auto bytes = wire::EncodeIdentity(longSerial);
    const auto decoded = wire::DecodeIdentity(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->serial.size(), wire::kMaxStringChars);
}

}  // namespace
