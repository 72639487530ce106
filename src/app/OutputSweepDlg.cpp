/*
 * Dialog that starts a walking LED test on the selected board as soon as it opens and keeps it
 * running while the user watches. Each slider move hands new work to the runner with an interval
 * of position times 100: the range 1 to 20 gives 100 to 2000, and the start value 5 gives 500.
 * Destruction stops the test through the same runner, whether the dialog was accepted or
 * cancelled.
 */
#include "OutputSweepDlg.h"

#include "device/KestrovaController.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace app {

COutputSweep::COutputSweep(BoardRunner runOnBoard, QWidget* parent)
    : QDialog(parent), mRunOnBoard(std::move(runOnBoard)) {
    setWindowTitle(QStringLiteral("Locate LED via Sweep"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("Once the LED you are looking for is lit, press the found button to stop the sweep."));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("Speed")));
    mSpeed = new QSlider(Qt::Horizontal);
    mSpeed->setObjectName(QStringLiteral("Speed"));
    mSpeed->setRange(1, 20);
    mSpeed->setValue(5);
    layout->addWidget(mSpeed);
    auto* buttons = new QDialogButtonBox();
    QPushButton* found = buttons->addButton(QStringLiteral("&Found"), QDialogButtonBox::AcceptRole);
    found->setObjectName(QStringLiteral("Found"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mSpeed, &QSlider::valueChanged, this, &COutputSweep::Walk);
    // The walk starts at once with the slider's start value, before the user touches it.
    Walk(mSpeed->value());
}

COutputSweep::~COutputSweep() {
    if (mRunOnBoard) mRunOnBoard([](device::CKestrovaController& controller) { controller.StopLedTest(); });
}

void COutputSweep::Walk(int position) {
    // The running walk takes the new interval.
    if (!mRunOnBoard) return;
    // The interval is captured by value because the work runs later, on another thread.
    mRunOnBoard([interval = position * 100](device::CKestrovaController& controller) {
        controller.StartLedTest(kWalkMode, interval);
    });
}

}  // namespace app
