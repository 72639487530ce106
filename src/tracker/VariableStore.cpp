/*
 * Keeps the named integer variables in one map behind one mutex, so each read, write and
 * read-modify-write happens as a single locked step. Names not in the store read as -1, and every
 * entry point drops or never stores the empty name.
 */
#include "VariableStore.h"

#include "common/Xml.h"

namespace tracker {

std::int32_t CVariableStore::GetVariable(const std::string& name) const {
    if (name.empty()) return -1;
    std::lock_guard lock(mMutex);
    auto it = mValues.find(name);
    return it == mValues.end() ? -1 : it->second;
}

void CVariableStore::SetVariable(const std::string& name, std::int32_t value) {
    if (name.empty()) return;
    std::lock_guard lock(mMutex);
    mValues[name] = value;
}

std::int32_t CVariableStore::ModifyVariable(const std::string& name,
                                           const std::function<std::int32_t(std::int32_t)>& change) {
    // The empty name still runs the change on -1 and returns its result, but nothing is locked or
    // stored.
    if (name.empty()) return change(-1);
    std::lock_guard lock(mMutex);
    // try_emplace inserts -1 only for a new name, so the change sees either the stored value or
    // -1.
    auto [it, added] = mValues.try_emplace(name, -1);
    // The change runs while the mutex is held, so it must not call back into this store, or the
    // thread would block on its own lock.
    const std::int32_t next = change(it->second);
    it->second = next;
    return next;
}

void CVariableStore::SetVariableText(const std::string& name, const std::string& text) {
    // An empty name is still dropped, by SetVariable.
    SetVariable(name, xml::ParseDecimal(text));
}

void CVariableStore::RegisterVariable(const std::string& name) {
    if (name.empty()) return;
    std::lock_guard lock(mMutex);
    mValues.try_emplace(name, -1);
}

void CVariableStore::InitSystemVariables() {
    SetVariable(kLedTest, 0);
    SetVariable(kResendSwitchStates, 0);
}

std::vector<std::pair<std::string, std::int32_t>> CVariableStore::Snapshot() const {
    std::lock_guard lock(mMutex);
    // Copied out under the lock, in the map's name order.
    return {mValues.begin(), mValues.end()};
}

std::vector<std::string> CVariableStore::Names() const {
    std::lock_guard lock(mMutex);
    std::vector<std::string> names;
    names.reserve(mValues.size());
    for (const auto& entry : mValues) names.push_back(entry.first);
    return names;
}

}  // namespace tracker
