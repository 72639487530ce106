#include "ObjectName.h"

#include "Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

constexpr std::size_t kMaxEscapedLength = 180;  // well under NAME_MAX with suffix and hash

std::uint64_t Fnv1a64(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool IsPlain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The objects folder must be ours alone, as the runtime folder is: a folder
// (or a link) that someone else put there would let them see or plant objects.
bool MakeObjectsFolder(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(dir.c_str(), 0700) == 0;
}

}  // namespace

std::string EscapeObjectName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (IsPlain(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    if (out.empty()) out.push_back('%');  // the empty name is a name too
    if (out.size() > kMaxEscapedLength) {
        // Cut on a whole escape so the result stays unambiguous, then add the hash.
        std::size_t cut = kMaxEscapedLength;
        while (cut > 0 && (out[cut - 1] == '%' || (cut > 1 && out[cut - 2] == '%'))) --cut;
        char hash[24];
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
        out.resize(cut);
        out += hash;
    }
    return out;
}

std::filesystem::path ObjectPath(std::string_view name, std::string_view kind) {
    std::filesystem::path runtime = RuntimeFolder();
    if (runtime.empty()) return {};
    std::filesystem::path dir = runtime / "objects";
    if (!MakeObjectsFolder(dir)) return {};
    std::string file = EscapeObjectName(name);
    file += '.';
    file += kind;
    return dir / file;
}

}  // namespace platform
