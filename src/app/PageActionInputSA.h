#pragma once

#include "PageActionInputAST.h"

namespace app {

// Sim-Avionics input action (type 20): as the Aircraft Simulation Technology
// page, over "Sim-Avionics.ini".
class CPageActionInputSA : public CPageActionInputAST {
    Q_OBJECT

public:
    explicit CPageActionInputSA(QWidget* parent = nullptr, std::filesystem::path folder = {});
};

}  // namespace app
