#pragma once

#include "channels/KeyScriptSender.h"

namespace fsuipc {
class CFSUIPCWriter;
}

namespace tracker {

// Hands "Keys to FS via FSUIPC" scripts to the FSUIPC writer.
class WriterKeyScriptSender : public channels::IKeyScriptSender {
public:
    explicit WriterKeyScriptSender(fsuipc::CFSUIPCWriter* writer) : mWriter(writer) {}
    bool IsConnected() const override;
    void SendKeyScript(const std::string& script) override;

private:
    fsuipc::CFSUIPCWriter* mWriter;  // not owned; may be null
};

}  // namespace tracker
