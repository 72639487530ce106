/*
 * Runs the Aircraft Simulation Technology input page over avionics channel entry 2.
 */
#include "PageActionInputSA.h"

namespace app {

CPageActionInputSA::CPageActionInputSA(QWidget* parent, std::filesystem::path folder)
    : CPageActionInputAST(avionics::kAvionicsChannels[2], parent, std::move(folder)) {}

}  // namespace app
