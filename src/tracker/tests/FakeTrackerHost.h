/*
 * Implements the module tracker's host, status and prompt interfaces with in-memory members. A
 * test can preset what the tracker reads (settings, items, variables, tree, FSUIPC state and
 * channel pointers) and afterwards inspect what the tracker did. Status() and Prompts() return
 * *this, so status posts and prompts land on this same object. Each text call appends a formatted
 * string to one of the vectors guarded by mutex. ResendSwitchStates counts calls, runs onResend if
 * it is set and always reports 1. MessageBox records the text and always answers Ok.
 */
#pragma once

#include "tracker/ConfigTree.h"
#include "tracker/ItemMap.h"
#include "tracker/ModuleTrackerHost.h"
#include "tracker/VariableStore.h"

#include "channels/NullKeystrokeBackend.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "common/UserPrompts.h"

#include "TestSupport.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace trackertest {

// The frame's services as a module tracker sees them, recording what the
// tracker asks of them.
class FakeTrackerHost : public tracker::IModuleTrackerHost, public common::IStatusSink, public common::IUserPrompts {
public:
    // The log writes to Kestrova.log inside the given folder, so a test that passes its own folder
    // gets its own log file.
    explicit FakeTrackerHost(const std::filesystem::path& logFolder) { log.SetFileName(logFolder / "Kestrova.log"); }

    common::CSettings& Settings() override { return settings; }
    common::CLog& Log() override { return log; }
    common::IStatusSink& Status() override { return *this; }
    common::IUserPrompts& Prompts() override { return *this; }
    tracker::CItemMap& Items() override { return items; }
    tracker::CVariableStore& Variables() override { return variables; }
    tracker::CConfigTree& Tree() override { return tree; }
    // Plug-ins are looked up beside the test binaries, where the shipped module libraries sit.
    std::filesystem::path PluginFolder() override { return testsupport::BinDir(); }
    tracker::EventLookup EventCatalogue() override { return {}; }
    bool FsuipcConnected() override { return fsuipcConnected; }
    // The text is recorded followed by the seconds, e.g. DisplayText("Loading", 5) stores "Loading
    // (5s)".
    void DisplayText(const std::string& text, int seconds) override {
        std::lock_guard lock(mutex);
        displayed.push_back(text + " (" + std::to_string(seconds) + "s)");
    }

    fsuipc::CFSUIPCWriter* FsuipcWriter() override { return writer; }
    channels::SimConnectClient* SimConnect() override { return simConnect; }
    channels::IKeystrokeBackend& KeystrokeBackend() override { return keystrokes; }
    int ResendSwitchStates() override {
        ++resends;
        if (onResend) onResend();
        return 1;
    }
    void LedTest(bool on) override { ledTests.push_back(on); }
    void LocateItem(const std::string& key) override {
        std::lock_guard lock(mutex);
        located.push_back(key);
    }

    bool PostStatusText(int kind, const std::string& text) override {
        std::lock_guard lock(mutex);
        statusTexts.push_back("[" + std::to_string(kind) + "] " + text);
        return true;
    }
    // Goes through PostStatusText, so PostStatusId(12, 2) is recorded as "[2] id 12".
    bool PostStatusId(int id, int kind) override { return PostStatusText(kind, "id " + std::to_string(id)); }
    Answer MessageBox(const std::string& text, Icon, Buttons) override {
        std::lock_guard lock(mutex);
        messages.push_back(text);
        return Answer::Ok;
    }

    common::CLog log;
    common::CSettings settings;
    tracker::CItemMap items;
    tracker::CVariableStore variables;
    tracker::CConfigTree tree;
    bool fsuipcConnected = false;
    fsuipc::CFSUIPCWriter* writer = nullptr;
    channels::SimConnectClient* simConnect = nullptr;
    channels::NullKeystrokeBackend keystrokes;
    std::atomic<int> resends {0};
    std::function<void()> onResend;  // what a resend does besides counting
    std::vector<bool> ledTests;

    std::mutex mutex;  // guards the records below
    std::vector<std::string> displayed;
    std::vector<std::string> statusTexts;
    std::vector<std::string> messages;
    std::vector<std::string> located;
};

}  // namespace trackertest
