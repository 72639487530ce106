#include "KeystrokeAction.h"

#include "KeyScriptSender.h"
#include "SendText.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"

#include <cstdio>
#include <exception>

namespace channels {
namespace {

void RunKeystrokes(const KeystrokeFields& fields, const KeystrokeServices& services) {
    if (fields.script.empty() || fields.remote) return;  // remote targets are stored, never served
    CSendText sender(services.backend);
    switch (fields.type) {
    case 1: sender.Send(fields.script, 0, SendMode::ForegroundKeys, 0, 0); break;
    case 2:
    case 3:
    case 4:
    case 5: {
        const WindowHandle window = ResolveTargetWindow(services.backend, fields);
        if (window == 0) return;
        sender.Send(fields.script, window, static_cast<SendMode>(fields.type - 1), 1, fields.leaveFocus ? 1 : 0);
        break;
    }
    case 6:
        if (services.settings == nullptr || services.settings->GetBool("fsuipcdisabled")) return;
        if (services.fsuipcWriter == nullptr || !services.fsuipcWriter->IsConnected()) return;
        services.fsuipcWriter->SendKeyScript(fields.script);
        break;
    default: break;
    }
}

void ReportError(const KeystrokeServices& services, const std::string& script) {
    char text[1024];
    std::snprintf(text, sizeof text, "Error caught in KeyMatrix_ProcessKeyChange_KeyStroke %s\n", script.c_str());
    if (services.log != nullptr) services.log->WriteText(3, "moduleTracker", text);
    if (services.status != nullptr) services.status->PostStatusText(common::kStatusError, text);
}

}  // namespace

WindowHandle ResolveTargetWindow(IKeystrokeBackend& backend, const KeystrokeFields& fields) {
    if (fields.parentTitle.empty() && fields.parentClass.empty())
        return backend.FindWindow(fields.className, fields.title);
    const WindowHandle parent = backend.FindWindow(fields.parentClass, fields.parentTitle);
    if (parent == 0) return 0;
    const WindowHandle child = backend.FindChildWindow(parent, fields.className, fields.title);
    return child != 0 ? child : parent;
}

int RunKeystrokeAction(const KeystrokeFields& fields, const KeystrokeServices& services) {
    try {
        RunKeystrokes(fields, services);
    } catch (const std::exception&) {
        ReportError(services, fields.script);
    } catch (...) {
        ReportError(services, fields.script);
    }
    return 0;
}

}  // namespace channels
