#pragma once

namespace tracker {

// The configuration key of a switch port as a number: the "%02d%02d" of row
// and column, where switches 65..128 sit in columns 8..15 of rows 0..7
// (switch 1 is 0000, 9 is 0100, 65 is 0008, 128 is 0715).
int SwitchConfigKey(int switchNumber);

// The switch number (1..128) at a column (0..15) and row (0..7) of the switch
// matrix, or -1 outside it.
int SwitchNumberAt(int column, int row);

}  // namespace tracker
