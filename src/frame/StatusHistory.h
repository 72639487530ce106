#pragma once

#include <deque>
#include <string>

namespace frame {

// The "Status Message History": three lists, newest first, at most 200
// messages each.
class CStatusHistory {
public:
    static constexpr std::size_t kMaxMessages = 200;
    enum class List { All, Informational, Errors };

    void Add(const std::string& text, int kind);
    const std::deque<std::string>& Messages(List list) const;
    void Clear();

private:
    static void Push(std::deque<std::string>& list, const std::string& text);

    std::deque<std::string> mAll;
    std::deque<std::string> mInformational;
    std::deque<std::string> mErrors;
};

}  // namespace frame
