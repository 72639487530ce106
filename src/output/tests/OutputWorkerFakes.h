/*
 * Test doubles for the output worker. FakeWorkerHost hands out its own settings, log, item map and
 * variable store by reference, and answers controller lookups from a map keyed by serial. It also
 * records each status post as a kind and text pair instead of showing it. Tests fill items,
 * settings and controllers before the worker is built, then read the posts back through Posts or
 * PostsOf while the worker thread may still be posting. OffsetAction builds the offset output
 * action that the worker tests attach to ports.
 */
#pragma once

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "fsuipc/OffsetType.h"
#include "output/OutputWorkerHost.h"
#include "tracker/ActionRecord.h"
#include "tracker/ItemMap.h"
#include "tracker/VariableStore.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace outputtest {

// The frame's services as the output worker sees them, shared by the worker's
// tests and benchmarks. Status posts are recorded.
class FakeWorkerHost : public output::IOutputWorkerHost, public common::IStatusSink {
public:
    common::CSettings& Settings() override { return settings; }
    common::CLog& Log() override { return log; }
    common::IStatusSink& Status() override { return *this; }
    tracker::CItemMap& Items() override { return items; }
    tracker::CVariableStore& Variables() override { return variables; }
    // An unknown serial gives nullopt rather than a null pointer, so the worker can tell a missing
    // board from a present one.
    std::optional<device::CKestrovaController*> ModuleController(const std::string& serial) override {
        std::lock_guard lock(mutex);
        auto it = controllers.find(serial);
        if (it == controllers.end()) return std::nullopt;
        return it->second;
    }
    // Always reports success, so the worker never sees a post fail.
    bool PostStatusText(int kind, const std::string& text) override {
        std::lock_guard lock(mutex);
        posts.emplace_back(kind, text);
        return true;
    }
    // Id posts are stored as text: id 12 of kind 2 is recorded as (2, "id 12"), so PostsOf can
    // count them like text posts.
    bool PostStatusId(int id, int kind) override { return PostStatusText(kind, "id " + std::to_string(id)); }

    // Returns a copy taken under the lock, so a test can walk it while the worker thread keeps
    // appending.
    std::vector<std::pair<int, std::string>> Posts() {
        std::lock_guard lock(mutex);
        return posts;
    }
    int PostsOf(int kind, const std::string& text) {
        int count = 0;
        // Only posts matching both kind and text are counted; each true comparison adds 1 to the
        // count.
        for (const auto& post : Posts()) count += post.first == kind && post.second == text;
        return count;
    }

    common::CSettings settings;
    common::CLog log;
    tracker::CItemMap items;
    tracker::CVariableStore variables;
    std::mutex mutex;  // guards controllers and posts
    std::map<std::string, device::CKestrovaController*> controllers;
    std::vector<std::pair<int, std::string>> posts;
};

// An FSUIPC output action on a LongInt offset.
inline tracker::ActionRecord OffsetAction(std::uint32_t offset, const std::string& opp, std::int32_t min = 0) {
    tracker::ActionRecord action;
    action.nType = tracker::kActionFsuipcOutput;
    action.nDirection = tracker::kDirectionOutput;
    // The unsigned offset is cast into the record's signed field; the offsets these tests use fit
    // without change.
    action.nOffset = static_cast<std::int32_t>(offset);
    action.nOffsetType = fsuipc::OffsetLongInt;
    action.strOffsetOperation = opp;
    action.nMin = min;
    return action;
}

}  // namespace outputtest
