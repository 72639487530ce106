#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tracker {

// The internal variables: named 32-bit integers shared by the whole program.
// Reached from every board's switch thread, the timer threads, the output
// worker and the GUI thread.
class CVariableStore {
public:
    static constexpr const char* kLedTest = "System - LED Test";
    static constexpr const char* kResendSwitchStates = "System - Resend Switch States";

    // The value, or -1 for the empty name or a name not in the store.
    std::int32_t GetVariable(const std::string& name) const;
    // Stores the value; the empty name is never stored.
    void SetVariable(const std::string& name, std::int32_t value);
    // Stores change(current value) as one step: no other change to the store
    // can come between the read and the write. The current value of a name not
    // in the store is -1; the empty name is never stored. The new value.
    std::int32_t ModifyVariable(const std::string& name, const std::function<std::int32_t(std::int32_t)>& change);
    // SetVariable with the text read as a decimal integer (0 when not a number).
    void SetVariableText(const std::string& name, const std::string& text);
    // Creates the name with -1 unless it is known; a known one keeps its value.
    void RegisterVariable(const std::string& name);
    // Both system variables to 0.
    void InitSystemVariables();

    std::vector<std::pair<std::string, std::int32_t>> Snapshot() const;
    std::vector<std::string> Names() const;

private:
    mutable std::mutex mMutex;  // guards mValues
    std::map<std::string, std::int32_t> mValues;
};

}  // namespace tracker
