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

    using ControllerWork = std::function<void(device::CKestrovaController&)>;
    // Hands work for the module's board to whoever owns it; the work runs
    // later, on another thread, and only while the board is still there.
    using BoardRunner = std::function<void(ControllerWork)>;

    // `runOnBoard` null: no module is selected and no walk runs.
    explicit COutputSweep(BoardRunner runOnBoard, QWidget* parent = nullptr);
    ~COutputSweep() override;

    QSlider* Speed() const { return mSpeed; }

private:
    void Walk(int position);

    BoardRunner mRunOnBoard;
    QSlider* mSpeed;
};

}  // namespace app
