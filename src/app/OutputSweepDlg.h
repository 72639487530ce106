#pragma once

#include <QDialog>

#include <functional>

class QSlider;

namespace device {
class CKestrovaController;
}

namespace app {

// Locate LED via Sweep: the board lights its LEDs one after the other, the
// slider sets the pace and "&Found" stops the walk at the lit LED.
class COutputSweep : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWalkMode = 1;

    // `controller` null: no module is selected and no walk runs.
    // `stillThere` says whether the controller is still one of the frame's
    // when the dialog goes (a board pulled meanwhile must not be touched).
    COutputSweep(device::CKestrovaController* controller, std::function<bool()> stillThere,
                 QWidget* parent = nullptr);
    ~COutputSweep() override;

    QSlider* Speed() const { return mSpeed; }

private:
    void Walk(int position);

    device::CKestrovaController* mController;  // not owned
    std::function<bool()> mStillThere;
    QSlider* mSpeed;
};

}  // namespace app
