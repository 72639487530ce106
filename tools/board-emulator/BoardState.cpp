/*
 * Turns the state of one virtual board into the text or JSON of `ksv-board state`. FormatState
 * reads the LED rows, ports and modes through VirtualBoard::Board(). In the text form it also
 * lists the runs of columns that read as 7-segment characters. DigitRuns builds those runs with
 * ColumnCode, which gathers one column into a segment byte, and CharacterOf, which matches that
 * byte against device::SegmentCode in kCandidates order.
 */
#include "board-emulator/BoardState.h"

#include "board-emulator/VirtualBoard.h"
#include "device/SevenSegment.h"

#include <cstdio>

namespace boardemu {

namespace {

// The order in which characters are preferred when several share a pattern.
constexpr char kCandidates[] =
    "0123456789ABCDEFGHJKLMNPQRUVWXYabcdeghjklmnortuvw-_!\"#$%&'";

std::string Hex2(std::uint8_t value) {
    char text[4];
    // Two uppercase hex digits, so 10 prints as "0A".
    std::snprintf(text, sizeof text, "%.02X", value);
    return text;
}

}  // namespace

std::uint8_t ColumnCode(const LedRows& rows, int column) {
    // Column c lives in byte c / 8, bit c % 8 of every row, and row r supplies bit r of the code.
    // For column 10, byte 1 bit 2 is read; if only rows 0 and 1 have it set, the code is 0x03.
    std::uint8_t code = 0;
    for (int row = 0; row < 8; ++row) {
        const std::uint8_t byte = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column / 8)];
        if ((byte >> (column % 8)) & 1u) code = static_cast<std::uint8_t>(code | (1u << row));
    }
    return code;
}

char CharacterOf(std::uint8_t code) {
    if (code == 0x80) return '.';
    // The first candidate whose pattern matches wins, so the order of kCandidates settles
    // characters that share a pattern.
    for (const char* c = kCandidates; *c != '\0'; ++c) {
        if (device::SegmentCode(*c) == code) return *c;
    }
    return 0;
}

std::vector<DigitRun> DigitRuns(const LedRows& rows) {
    std::vector<DigitRun> runs;
    DigitRun current;
    bool open = false;
    // Column 32 is a sentinel with code 0, so a run that reaches the last column is still closed
    // and pushed.
    for (int column = 0; column <= 32; ++column) {
        const std::uint8_t code = column < 32 ? ColumnCode(rows, column) : 0;
        // The point bit is dropped before lookup unless it is the whole code. A column showing
        // "2." is thus looked up as "2", and the point is appended after it.
        const char character = code == 0 ? 0 : CharacterOf(static_cast<std::uint8_t>(code == 0x80 ? code : code & 0x7F));
        // A dark column, or one whose pattern is no character, ends the current run.
        if (character == 0) {
            if (open) runs.push_back(current);
            open = false;
            continue;
        }
        if (!open) current = DigitRun{column, column, {}};
        open = true;
        current.lastColumn = column;
        current.text.push_back(character);
        // For example, columns 3 and 4 showing "1" and "2." give the run 3-4 with text "12.".
        if (code != 0x80 && (code & 0x80)) current.text.push_back('.');
    }
    return runs;
}

std::string FormatState(const VirtualBoard& board, const std::string& product, bool json) {
    const auto firmware = board.Board();
    LedRows rows;
    for (int r = 0; r < 8; ++r) rows[static_cast<std::size_t>(r)] = firmware->LedRow(r);
    const auto ports = firmware->PortLevels();
    const std::string serial = board.SerialText();
    std::string out;
    if (json) {
        out = "{\"serial\":\"" + serial + "\",\"product\":\"" + product + "\",\"plugged\":" +
              (board.IsPlugged() ? "true" : "false") + ",\"leds_enabled\":" + (firmware->LedMode() ? "true" : "false") +
              ",\"iic_enabled\":" + (firmware->IicMode() ? "true" : "false") +
              ",\"switch_mode\":" + std::to_string(firmware->SwitchMode()) + ",\"fault\":\"" +
              BoardFaultName(board.Fault()) + "\",\"led_rows\":[";
        for (int r = 0; r < 8; ++r) {
            out += r ? ",[" : "[";
            for (int c = 0; c < 4; ++c) {
                if (c) out += ",";
                out += std::to_string(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            }
            out += "]";
        }
        out += "],\"ports\":[";
        for (int p = 0; p < 4; ++p) out += (p ? "," : "") + std::to_string(ports[static_cast<std::size_t>(p)]);
        out += "],\"lit_leds\":[";
        bool first = true;
        // LED n sits at row (n - 1) mod 8 and column (n - 1) div 8.
        for (int n = 1; n <= 256; ++n) {
            const int row = (n - 1) % 8;
            const int column = (n - 1) / 8;
            if (!firmware->LedOn(row, column)) continue;
            out += (first ? "" : ",") + std::to_string(n);
            first = false;
        }
        out += "]}\n";
        return out;
    }
    out = "serial " + serial + "\nproduct " + product + "\nplugged " + (board.IsPlugged() ? "yes" : "no") +
          "\nleds enabled " + (firmware->LedMode() ? "yes" : "no") + "\niic enabled " +
          (firmware->IicMode() ? "yes" : "no") + "\nswitch mode " + std::to_string(firmware->SwitchMode()) +
          "\nfault " + BoardFaultName(board.Fault()) + "\n";
    for (int r = 0; r < 8; ++r) {
        out += "led row " + std::to_string(r) + ":";
        for (auto byte : rows[static_cast<std::size_t>(r)]) out += " " + Hex2(byte);
        out += "\n";
    }
    out += "ports:";
    for (auto byte : ports) out += " " + Hex2(byte);
    out += "\n";
    // Only the text form lists digit runs; the JSON form gives the raw LED rows and lit_leds
    // instead.
    for (const auto& run : DigitRuns(rows)) {
        out += "digits " + std::to_string(run.firstColumn) + "-" + std::to_string(run.lastColumn) + ": " + run.text +
               "\n";
    }
    return out;
}

}  // namespace boardemu
