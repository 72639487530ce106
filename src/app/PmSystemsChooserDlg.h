#pragma once

#include "ASTChooserDlg.h"

namespace app {

// The variable chooser over "SysVar.txt", with the pmSystems columns "Name",
// "Multiplier" and "Comment".
class CpmSystemsChooserDlg : public CASTChooserDlg {
    Q_OBJECT

public:
    explicit CpmSystemsChooserDlg(QWidget* parent = nullptr, std::filesystem::path folder = {});
};

}  // namespace app
