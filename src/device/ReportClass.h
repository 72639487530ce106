#pragma once

#include <cstdint>

namespace device {

// Input reports of interface 1 are read by class; a reader keeps the reports
// of other classes for their own readers.
enum ReportClass : int {
    kReportClassNone = 0,
    kReportClassIic = 1,
    kReportClassSwitches = 4,
    kReportClassPins = 5,
    kReportClassCount = 8,
};

// The class of a report id, or kReportClassNone for ids no class knows.
constexpr int ReportClassOf(std::uint8_t id) {
    switch (id) {
        case 0x01: case 0x02: case 0x03: return 1;
        case 0x04: case 0x05: case 0x06: return 2;
        case 0x08: case 0x09: return 3;
        case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: return 4;
        case 0xFF: return 5;
        case 0x0C: return 6;
        case 0x14: case 0x15: return 7;
        case 0x00: return 8;
        default: return kReportClassNone;
    }
}

}  // namespace device
