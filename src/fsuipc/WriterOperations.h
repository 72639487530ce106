#pragma once

#include <string_view>
#include <vector>

namespace fsuipc {

// One row of the FSUIPC action's operation list: the key stored in the
// configuration ("inc") and the text the list shows ("Increment value").
struct WriterOperation {
    const char* key;
    const char* listText;
};

enum class WriterOperationList {
    All,              // "none" to "setresetbit", then "unknown"
    BitOperations,    // "setbit", "resetbit", "togglebit"
    ValueOperations,  // "inc", "dec", "setvalue"
};

std::vector<WriterOperation> WriterOperations(WriterOperationList variant);

// The list text of an operation key (exact spelling); "Unknown" for any other key.
const char* WriterOperationText(std::string_view key);

}  // namespace fsuipc
