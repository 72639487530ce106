#pragma once

#include <string>
#include <string_view>
#include <vector>

// The chooser's search over the listed names: the first name holding the
// text, ignoring case, from the last found row on. A search that finds
// nothing forgets the last found row, so the next one starts at the top.
class CNameSearch {
public:
    // The search text changed: look from the last found row (inclusive).
    int Find(const std::vector<std::string>& names, std::string_view text);
    // "...": look from the row after the last found one.
    int FindNext(const std::vector<std::string>& names, std::string_view text);
    void Reset() { mLastFound = -1; }
    int LastFound() const { return mLastFound; }

private:
    int FindFrom(const std::vector<std::string>& names, std::string_view text, std::size_t start);

    int mLastFound = -1;
};

// True when `text` holds `part`, ignoring the case of ASCII letters.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);
