/*
 * Checks the MD5 helpers: each RFC 1321 appendix vector must hash to its listed hex digest, and
 * hashing a file must give the same digest as hashing its bytes, with nullopt for a path that does
 * not exist.
 */
#include "common/Md5.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct Vector {
    const char* input;
    const char* digest;
};

// RFC 1321, appendix A.5.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesRfc1321) {
    // Streaming the input into the failure message names the vector that failed.
    for (const auto& v : kRfc1321) EXPECT_EQ(common::Md5Hex(v.input), v.digest) << v.input;
}

TEST(Md5, OfAFileEqualsOfItsContents) {
    testsupport::TempDir dir;
    // A 200000-byte file of one letter, written in binary mode so the bytes on disk are exactly
    // those of `big`.
    std::string big(200000, 'k');
    std::ofstream(dir / "f", std::ios::binary) << big;
    EXPECT_EQ(common::Md5FileHex(dir / "f"), common::Md5Hex(big));
    EXPECT_EQ(common::Md5FileHex(dir / "missing"), std::nullopt);
}

}  // namespace
