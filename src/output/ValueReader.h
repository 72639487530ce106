#pragma once

#include <cstdint>
#include <string>

namespace common {
class CLog;
class IStatusSink;
}  // namespace common

namespace output {

class IOffsetReader;

// The texts of one offset read: the value as read and the value after the
// action's `calculate` expression (a copy of the value without one).
struct ValueRead {
    std::string value;
    std::string calculated;
};

// Reads an offset's value as text and runs the action's expression on it.
class CValueReader {
public:
    CValueReader(IOffsetReader& reader, common::IStatusSink& status, common::CLog& log);

    // One read of the type's size. Fails for a failed read, an unknown or
    // out-of-range type (Unknown also posts message 2001) and an expression
    // error (logged).
    bool Read(std::uint32_t offset, std::int32_t type, const std::string& expression, ValueRead& result);

    // Every "#H" replaced by `hex`, then every "#" by `value`.
    static std::string SubstituteValue(std::string expression, const std::string& hex, const std::string& value);
    // Message 2001 with the offset in decimal and in four hexadecimal digits.
    static std::string UnknownTypeMessage(std::uint32_t offset);

private:
    IOffsetReader& mReader;
    common::IStatusSink& mStatus;
    common::CLog& mLog;
};

}  // namespace output
