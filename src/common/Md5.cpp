/*
 * Computes MD5 digests through OpenSSL's EVP interface and renders them as lower-case hex, either
 * from a string or from a file read in 64 KiB blocks. Each call owns a context that ContextDeleter
 * frees. A failure gives an empty string or nothing.
 */
#include "Md5.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace common {

namespace {

struct ContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

std::string ToHex(const unsigned char* digest, unsigned int size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // The high nibble comes first, so the byte 0xA7 becomes "a7".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xF]);
    }
    return out;
}

Context NewContext() {
    Context ctx(EVP_MD_CTX_new());
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) ctx.reset();
    return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &size) != 1) return {};
    return ToHex(digest, size);
}

}  // namespace

std::string Md5Hex(std::string_view data) {
    Context ctx = NewContext();
    if (!ctx || EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1) return {};
    return Finish(ctx.get());
}

std::optional<std::string> Md5FileHex(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Context ctx = NewContext();
    if (!ctx) return std::nullopt;
    char buffer[65536];
    while (in) {
        // The last read sets the failure state at end of file but still reports its partial count,
        // which is hashed before the loop ends.
        in.read(buffer, sizeof buffer);
        std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(got)) != 1) return std::nullopt;
    }
    // bad() marks a real read error, as opposed to the normal end of file.
    if (in.bad()) return std::nullopt;
    std::string hex = Finish(ctx.get());
    if (hex.empty()) return std::nullopt;
    return hex;
}

}  // namespace common
