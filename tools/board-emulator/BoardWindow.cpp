// One small window per virtual board: the LED matrix, the 7-segment digits,
// the port pins and the switch matrix. The board is thread-safe; the window
// polls it on a timer and changes switches on clicks.
#include "board-emulator/BoardWindow.h"

#include "board-emulator/BoardService.h"
#include "board-emulator/BoardState.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace boardemu {

namespace {

constexpr int kRefreshMs = 50;
constexpr int kCell = 14;

// A view of the LED rows; it repaints only when they changed.
class LedRowsView : public QWidget {
public:
    LedRowsView(QWidget* parent, int height) : QWidget(parent) { setFixedSize(32 * kCell + 4, height); }
    void SetRows(const LedRows& rows) {
        if (rows == mRows) return;
        mRows = rows;
        update();
    }

protected:
    LedRows mRows{};
};

// The LED matrix: 8 rows by 32 columns, a dot per LED.
class LedMatrixView : public LedRowsView {
public:
    explicit LedMatrixView(QWidget* parent) : LedRowsView(parent, 8 * kCell + 4) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(20, 20, 20));
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 32; ++column) {
                const bool on = (mRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column / 8)] >>
                                 (column % 8)) & 1u;
                painter.setBrush(on ? QColor(255, 60, 40) : QColor(70, 30, 30));
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(QRect(2 + column * kCell + 2, 2 + row * kCell + 2, kCell - 4, kCell - 4));
            }
        }
    }
};

// Every column of the matrix read as one 7-segment digit, drawn with its
// segments, so a display wired to some columns shows its text.
class DigitsView : public LedRowsView {
public:
    explicit DigitsView(QWidget* parent) : LedRowsView(parent, 2 * kCell + 8) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(10, 10, 10));
        const int w = kCell - 5;
        const int h = kCell - 2;
        for (int column = 0; column < 32; ++column) {
            const std::uint8_t code = ColumnCode(mRows, column);
            const int x = 2 + column * kCell + 2;
            const int y = 4;
            // Segment a..g and the point, as line segments.
            const std::array<QLine, 7> segments = {
                QLine(x, y, x + w, y),                  // a
                QLine(x + w, y, x + w, y + h),          // b
                QLine(x + w, y + h, x + w, y + 2 * h),  // c
                QLine(x, y + 2 * h, x + w, y + 2 * h),  // d
                QLine(x, y + h, x, y + 2 * h),          // e
                QLine(x, y, x, y + h),                  // f
                QLine(x, y + h, x + w, y + h),          // g
            };
            for (int s = 0; s < 7; ++s) {
                painter.setPen(QPen((code >> s) & 1u ? QColor(80, 255, 80) : QColor(25, 45, 25), 2));
                painter.drawLine(segments[static_cast<std::size_t>(s)]);
            }
            painter.setPen(QPen(code & 0x80 ? QColor(80, 255, 80) : QColor(25, 45, 25), 3));
            painter.drawPoint(x + w + 2, y + 2 * h);
        }
    }
};

// The 32 port pins; a low pin (output on) is lit.
class PortsView : public QWidget {
public:
    explicit PortsView(QWidget* parent) : QWidget(parent) { setFixedSize(32 * kCell + 4, kCell + 16); }
    void SetPorts(const std::array<std::uint8_t, 4>& ports) {
        if (ports == mPorts) return;
        mPorts = ports;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        for (int port = 0; port < 4; ++port) {
            painter.setPen(palette().windowText().color());
            painter.drawText(2 + port * 8 * kCell, 11, QString("P%1").arg(port));
            for (int pin = 0; pin < 8; ++pin) {
                const bool low = ((mPorts[static_cast<std::size_t>(port)] >> pin) & 1u) == 0;
                painter.setBrush(low ? QColor(255, 200, 0) : QColor(90, 90, 90));
                painter.setPen(Qt::black);
                painter.drawRect(2 + (port * 8 + pin) * kCell + 1, 14, kCell - 3, kCell - 3);
            }
        }
    }

private:
    std::array<std::uint8_t, 4> mPorts{0xFF, 0xFF, 0xFF, 0xFF};
};

// A switch: held while the left button is down (momentary); the right
// button latches it closed or open.
class SwitchButton : public QPushButton {
public:
    SwitchButton(VirtualBoard& board, int number, QWidget* parent)
        : QPushButton(QString::number(number), parent), mBoard(board), mNumber(number) {
        setFixedSize(30, 22);
        setToolTip(QString("Switch %1: click to press, right-click to latch").arg(number));
    }
    void ShowState() {
        const bool closed = mBoard.SwitchClosed(mNumber);
        if (closed == mShownClosed) return;
        mShownClosed = closed;
        setStyleSheet(closed ? "background-color: #3a7; color: white;" : "");
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            mBoard.SetSwitch(mNumber, !mBoard.SwitchClosed(mNumber));
        } else if (event->button() == Qt::LeftButton) {
            mBoard.SetSwitch(mNumber, true);
        }
        ShowState();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) mBoard.SetSwitch(mNumber, false);
        ShowState();
        event->accept();
    }

private:
    VirtualBoard& mBoard;
    const int mNumber;
    bool mShownClosed = false;
};

class BoardView : public QWidget {
public:
    BoardView(VirtualBoard& board, const std::string& product) : mBoard(board) {
        setWindowTitle(QString("ksv-board %1 (%2)")
                           .arg(QString::fromStdString(board.SerialText()), QString::fromStdString(product)));
        auto* layout = new QVBoxLayout(this);
        mStatus = new QLabel(this);
        layout->addWidget(mStatus);
        layout->addWidget(new QLabel("LED matrix", this));
        mLeds = new LedMatrixView(this);
        layout->addWidget(mLeds);
        layout->addWidget(new QLabel("7-segment digits (one per column)", this));
        mDigits = new DigitsView(this);
        layout->addWidget(mDigits);
        layout->addWidget(new QLabel("Port pins (lit = driven low)", this));
        mPorts = new PortsView(this);
        layout->addWidget(mPorts);
        layout->addWidget(new QLabel("Switches", this));
        auto* grid = new QGridLayout();
        grid->setSpacing(1);
        for (int n = 1; n <= 128; ++n) {
            auto* button = new SwitchButton(board, n, this);
            grid->addWidget(button, (n - 1) / 16, (n - 1) % 16);
            mSwitches.push_back(button);
        }
        layout->addLayout(grid);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
        timer->start(kRefreshMs);
        Refresh();
    }

private:
    void Refresh() {
        const auto firmware = mBoard.Board();
        LedRows rows;
        for (int r = 0; r < 8; ++r) rows[static_cast<std::size_t>(r)] = firmware->LedRow(r);
        mLeds->SetRows(rows);
        mDigits->SetRows(rows);
        mPorts->SetPorts(firmware->PortLevels());
        for (auto* button : mSwitches) button->ShowState();
        mStatus->setText(QString("%1   LEDs %2   switch mode %3")
                             .arg(mBoard.IsPlugged() ? "plugged in" : "unplugged")
                             .arg(firmware->LedMode() ? "on" : "off")
                             .arg(firmware->SwitchMode()));
    }

    VirtualBoard& mBoard;
    QLabel* mStatus = nullptr;
    LedMatrixView* mLeds = nullptr;
    DigitsView* mDigits = nullptr;
    PortsView* mPorts = nullptr;
    std::vector<SwitchButton*> mSwitches;
};

}  // namespace

bool BoardWindowsAvailable() { return true; }

int RunBoardWindows(BoardService& service, const sigset_t& stop, int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<BoardView>> views;
    for (std::size_t i = 0; i < service.Boards().size(); ++i) {
        views.push_back(std::make_unique<BoardView>(*service.Boards()[i], service.ProductOf(i)));
        BoardView& view = *views.back();
        // Beside the program's window (which opens on the left), not on top
        // of it: along the right edge of the screen, one board below the other.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect free = screen->availableGeometry();
            const QSize size = view.sizeHint().boundedTo(free.size());
            const int step = 40 * static_cast<int>(i);
            view.move(std::max(free.left(), free.right() - size.width() - step), free.top() + step);
        }
        view.show();
    }
    // The stop signals are blocked everywhere; this thread takes them and
    // ends the event loop.
    std::thread waiter([&app, &stop] {
        int signal = 0;
        sigwait(&stop, &signal);
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    const int result = app.exec();
    pthread_kill(waiter.native_handle(), SIGTERM);  // wakes it when the windows were closed
    waiter.join();
    views.clear();
    service.Stop();
    return result;
}

}  // namespace boardemu
