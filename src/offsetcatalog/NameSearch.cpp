/*
 * Case-insensitive substring search over a name list that remembers its last hit, so further
 * typing stays on the current row while FindNext moves past it.
 */
#include "offsetcatalog/NameSearch.h"

#include <algorithm>
#include <cctype>

// An empty part matches any non-empty text, because std::search then returns text.begin(). An
// empty text never matches.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), equal) != text.end();
}

int CNameSearch::Find(const std::vector<std::string>& names, std::string_view text) {
    return FindFrom(names, text, mLastFound < 0 ? 0 : static_cast<std::size_t>(mLastFound));
}

int CNameSearch::FindNext(const std::vector<std::string>& names, std::string_view text) {
    return FindFrom(names, text, mLastFound < 0 ? 0 : static_cast<std::size_t>(mLastFound) + 1);
}

// There is no wrap-around. With names Gear, Flaps and Gear lever and the text gear, Find gives 0,
// FindNext gives 2, the next FindNext gives -1, and the one after that starts over and gives 0.
int CNameSearch::FindFrom(const std::vector<std::string>& names, std::string_view text, std::size_t start) {
    for (std::size_t row = start; row < names.size(); ++row) {
        if (ContainsIgnoringCase(names[row], text)) {
            mLastFound = static_cast<int>(row);
            return mLastFound;
        }
    }
    mLastFound = -1;
    return -1;
}
