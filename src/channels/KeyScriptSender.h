#pragma once

#include <string>

namespace channels {

// Where "Keys to FS via FSUIPC" actions go: the FSUIPC writer sends a key
// script to the simulator as keyboard records at offset 0x3200.
class IKeyScriptSender {
public:
    virtual ~IKeyScriptSender() = default;
    // True while the writer has a link to the simulator.
    virtual bool IsConnected() const = 0;
    virtual void SendKeyScript(const std::string& script) = 0;
};

}  // namespace channels
