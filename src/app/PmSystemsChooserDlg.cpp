#include "PmSystemsChooserDlg.h"

#include "channels/avionics/AvionicsChannels.h"
#include "channels/avionics/SysVarReader.h"

namespace app {

CpmSystemsChooserDlg::CpmSystemsChooserDlg(QWidget* parent, std::filesystem::path folder)
    : CASTChooserDlg(Kind {{QStringLiteral("Name"), QStringLiteral("Multiplier"), QStringLiteral("Comment")},
                           [](const std::filesystem::path& path) { return avionics::ReadSysVar(path); },
                           QString::fromUtf8(avionics::kPmSystemsErrorText)},
                     avionics::kAvionicsChannels[0].szDataFile, avionics::kAvionicsChannels[0].szDisplayName, parent,
                     std::move(folder)) {}

}  // namespace app
