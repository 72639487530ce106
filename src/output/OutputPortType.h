#pragma once

#include <cstdint>

namespace output {

// The port types (`nType`) that have an output.
enum OutputPortType : std::int32_t {
    kPortSevenSegment = 3,
    kPortLed = 4,
    kPortSwitchLed = 5,
    kPortDataLine = 9,
};

constexpr bool IsOutputPortType(std::int32_t type) {
    return type == kPortSevenSegment || type == kPortLed || type == kPortSwitchLed || type == kPortDataLine;
}

}  // namespace output
