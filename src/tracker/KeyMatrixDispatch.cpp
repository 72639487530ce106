// The road of a switch press: from the board's switch callback to the
// configured input actions of the port, on the board's switch read thread.
#include "KestrovaModuleTracker.h"

#include "ItemMap.h"
#include "ModuleTrackerHost.h"
#include "SwitchKey.h"
#include "TreeKey.h"
#include "VariableStore.h"
#include "WriterKeyScriptSender.h"

#include "channels/KeystrokeAction.h"
#include "channels/SimConnectSwitchAction.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "fsuipc/FSUIPCWriter.h"

#include <exception>
#include <strings.h>

namespace tracker {

namespace {

constexpr const char* kCategory = "moduleTracker";

// Logs at level 3 and posts the same text as an error status.
void ReportCaught(IModuleTrackerHost& host, const char* category, const std::string& text) {
    host.Log().WriteText(3, category, text);
    host.Status().PostStatusText(common::kStatusError, text);
}

}  // namespace

int CKestrovaModuleTracker::SwitchCallback(const char* serial, int switchNumber, int state) {
    // Serials are compared case-insensitively, and a null serial counts as empty. A report for
    // another board is logged and answered with 1, so scanning goes on.
    if (::strcasecmp(serial ? serial : "", mSerial.c_str()) != 0) {
        mHost.Log().Write(2, kCategory, "Switch notification occured from the wrong interface! %s/%s\n",
                          mSerial.c_str(), serial ? serial : "");
        return 1;
    }
    if (switchNumber == 0) return 0;  // the start call carries no change
    // Recorded before the carried check, so SwitchStates holds every reported state, whether acted
    // on or not.
    mSwitchStates[switchNumber] = state;
    // A carried state is used up by the switch's first report. With a carried 1, a first report of
    // 1 is skipped and a first report of 0 is acted on. Every later report is acted on.
    if (auto carried = mCarriedStates.find(switchNumber); carried != mCarriedStates.end()) {
        const bool unchanged = carried->second == state;
        mCarriedStates.erase(carried);
        // Held through a reload: the previous binding of this board acted on it already.
        if (unchanged) return 1;
    }
    return SwitchChanged(switchNumber, state);
}

int CKestrovaModuleTracker::SwitchChanged(int switchNumber, int state) {
    try {
        // Ports are looked up under key class 1, the configkey derived from the switch number, and
        // number 0.
        const std::string key = MakeTreeKey(mSerial, 1, SwitchConfigKey(switchNumber), 0);
        // The map's records never change once stored, so holding one is as
        // good as a copy of it, without copying on every press.
        auto found = mHost.Items().Find(key);
        // In input-locate mode a press selects the port in the tree, and its actions still run.
        if (mInputLocate && state == 1 && found) mHost.LocateItem(key);
        if (found) KeyMatrix_ProcessKeyChange(*found, state);
    } catch (...) {
        mHost.Log().Write(3, kCategory, "Error caught in SwitchChanged for switch %d (%s/%d)\n", switchNumber,
                          __FILE__, __LINE__);
    }
    // Always 1, even after an error or for a switch with no port.
    return 1;
}

int CKestrovaModuleTracker::KeyMatrix_ProcessKeyChange(const TreeItemData& port, int state) {
    int result = 0;
    try {
        if (port.actions.empty()) return 0;
        // A port without actions does nothing, even when it latches.
        if (port.dwFlags & kFlagVirtualToggle) {
            // A latching port acts on presses only, alternating its direction.
            if (state == 0) return 0;
            // mLatchState starts at 0 for each port key. The first press gives 1, the second 0 and
            // the third 1, so actions of directions 1 and 0 alternate on presses, and releases are
            // ignored.
            int& latched = mLatchState[port.szConfigKey];
            latched = latched ? 0 : 1;
            state = latched;
        }
        for (const ActionRecord& action : port.actions) {
            // Every action whose direction matches runs, in stored order; any type not listed is
            // ignored.
            if (action.nDirection != state) continue;
            switch (action.nType) {
            case 1: case 2: case 3: case 4: case 5: case 6:
                result = KeyMatrix_ProcessKeyChange_KeyStroke(action);
                break;
            case 7: case 9: case 16: case 20:
                result = KeyMatrix_ProcessKeyChange_FSUIPC(action);
                break;
            case 8:
                result = KeyMatrix_ProcessKeyChange_Internal(action, port.szConfigKey);
                break;
            case 18:
                result = KeyMatrix_ProcessKeyChange_SimConnect(action);
                break;
            default:
                break;
            }
        }
    } catch (...) {
        ReportCaught(mHost, kCategory, "Error caught in KeyMatrix_ProcessKeyChange " + port.szConfigKey + "\n");
    }
    // The result of the last action run, or 0 when none ran; every handler here returns 0.
    return result;
}

int CKestrovaModuleTracker::KeyMatrix_ProcessKeyChange_FSUIPC(const ActionRecord& action) {
    try {
        // Nothing is written when FSUIPC is disabled in settings, or when the writer is absent or
        // has no link.
        if (mHost.Settings().GetBool("fsuipcdisabled")) return 0;
        fsuipc::CFSUIPCWriter* writer = mHost.FsuipcWriter();
        if (!writer || !writer->HasLink()) return 0;
        const auto offset = static_cast<std::uint32_t>(action.nOffset);
        const auto type = static_cast<std::uint32_t>(action.nOffsetType);
        const std::string& opp = action.strOffsetOperation;
        // An operation name not listed here writes nothing.
        if (opp == "inc") {
            writer->Increment(offset, type, action.nData, action.nMax, -1);
        } else if (opp == "dec") {
            writer->Decrement(offset, type, action.nData, action.nMin);
        } else if (opp == "setvalue") {
            writer->SetValue(offset, type, action.nData);
        } else if (opp == "setvaluezero") {
            // The timed operations also pass the action's sleep value.
            writer->SetValueThenZero(offset, type, action.nData, action.nSleep);
        } else if (opp == "setbit") {
            writer->SetBit(offset, type, action.nData);
        } else if (opp == "resetbit") {
            writer->ClearBit(offset, type, action.nData);
        } else if (opp == "togglebit") {
            writer->ToggleBit(offset, type, action.nData);
        } else if (opp == "setresetbit") {
            writer->SetBitThenReset(offset, type, action.nData, action.nSleep);
        }
    } catch (...) {
        ReportCaught(mHost, kCategory, "Error caught in KeyMatrix_ProcessKeyChange_FSUIPC - " + action.strOffsetName + "\n");
    }
    return 0;
}

int CKestrovaModuleTracker::KeyMatrix_ProcessKeyChange_Internal(const ActionRecord& action, const std::string& portKey) {
    // The value after the operation drives the system-variable handling below; after an error
    // nothing further is done.
    std::int32_t value = 0;
    try {
        value = ApplyVariableOperation(mHost.Variables(), action.strVariable, action.strVariableOperation,
                                       action.strValue, &mTimers);
    } catch (...) {
        ReportCaught(mHost, kCategory,
                     "Error caught in KeyMatrix_ProcessKeyChange_Internal - " + action.strVariable + "\n");
        return 0;
    }

    // The two system variables.
    if (action.strVariable == CVariableStore::kLedTest) {
        // The LED test is on only while the value is 1.
        mHost.LedTest(value == 1);
    } else if (action.strVariable == CVariableStore::kResendSwitchStates) {
        // The guard is keyed by port. It lets the requesting switch's returning report set the
        // variable back to 0 instead of starting another resend.
        if (mResendGuard.erase(portKey) > 0) {
            // This switch asked for the resend; its own report coming back only resets the request.
            mHost.Variables().SetVariable(action.strVariable, 0);
        } else if (value == 1) {
            // Recorded before the resend, so the report that the resend brings back finds the
            // guard.
            mResendGuard.insert(portKey);
            mHost.Status().PostStatusText(common::kStatusInfo, "Resending switch states");
            mHost.Log().Write(0, kCategory, "Sending current switch states again due to a request");
            mHost.ResendSwitchStates();
        }
    }
    return 0;
}

int CKestrovaModuleTracker::KeyMatrix_ProcessKeyChange_SimConnect(const ActionRecord& action) {
    try {
        // The disabled setting is passed on rather than checked here.
        channels::RunSimConnectSwitchAction(mHost.SimConnect(), mHost.Settings().GetBool("simconnectdisabled"),
                                            static_cast<std::uint32_t>(action.nEventId), action.strEventName,
                                            action.strEventData, mHost.Log(), mHost.Status());
    } catch (...) {
        // Errors here are logged but, unlike in the other handlers, not posted to the status line.
        mHost.Log().WriteText(3, "moduletracker",
                              "Error caught in KeyMatrix_ProcessKeyChange_SimConnect - " + action.strEventName + "\n");
    }
    return 0;
}

int CKestrovaModuleTracker::KeyMatrix_ProcessKeyChange_KeyStroke(const ActionRecord& action) {
    try {
        channels::KeystrokeFields fields;
        fields.type = action.nType;
        fields.title = action.strTitle;
        fields.className = action.strClass;
        fields.parentTitle = action.strParentTitle;
        fields.parentClass = action.strParentClass;
        fields.fileName = action.strFileName;
        fields.md5 = action.strMd5;
        fields.script = action.strScript;
        fields.remote = action.bRemote;
        fields.remoteHost = action.strRemoteHost;
        fields.leaveFocus = action.bLeaveFocus;
        fsuipc::CFSUIPCWriter* writer = mHost.FsuipcWriter();
        // The sender is passed on only when a writer exists; otherwise the keystroke services get
        // null.
        WriterKeyScriptSender sender(writer);
        channels::KeystrokeServices services {mHost.KeystrokeBackend(), &mHost.Settings(), writer ? &sender : nullptr,
                                              &mHost.Log(), &mHost.Status()};
        channels::RunKeystrokeAction(fields, services);
    } catch (const std::exception& error) {
        ReportCaught(mHost, kCategory,
                     std::string("Error caught in KeyMatrix_ProcessKeyChange_KeyStroke ") + error.what() + "\n");
    } catch (...) {
        ReportCaught(mHost, kCategory, "Error caught in KeyMatrix_ProcessKeyChange_KeyStroke unknown\n");
    }
    return 0;
}

}  // namespace tracker
