/*
 * Passes key scripts to the FSUIPC writer and reports connected only when a writer exists, has a
 * link and is connected.
 */
#include "WriterKeyScriptSender.h"

#include "fsuipc/FSUIPCWriter.h"

namespace tracker {

bool WriterKeyScriptSender::IsConnected() const { return mWriter && mWriter->HasLink() && mWriter->IsConnected(); }

void WriterKeyScriptSender::SendKeyScript(const std::string& script) {
    if (mWriter) mWriter->SendKeyScript(script);
}

}  // namespace tracker
