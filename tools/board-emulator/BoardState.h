#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace boardemu {

class VirtualBoard;

// One run of adjacent columns that read as 7-segment characters.
struct DigitRun {
    int firstColumn = 0;
    int lastColumn = 0;
    std::string text;
};

// The 8 × 32 LED matrix as rows of four column bytes.
using LedRows = std::array<std::array<std::uint8_t, 4>, 8>;

// The segment byte shown by column `column` (bit k = row k).
std::uint8_t ColumnCode(const LedRows& rows, int column);
// The character a segment byte shows ('.' for the decimal point alone), or 0
// when no character has that pattern.
char CharacterOf(std::uint8_t code);
// The runs of lit columns that each read as characters.
std::vector<DigitRun> DigitRuns(const LedRows& rows);

// `ksv-board state`: text for people, or one JSON object.
std::string FormatState(const VirtualBoard& board, const std::string& product, bool json);

}  // namespace boardemu
