#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QTreeWidget;

namespace channels {
class SimConnectClient;
}

namespace app {

// "SimConnect Monitor": whether SimConnect can be reached, checked each time
// the page is shown.
class CPageMonitorSimConnect : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kNotDetected = "SimConnect is not detected or not installed.";
    static constexpr const char* kDisabled = "SimConnect is currently disabled.";
    static constexpr const char* kPresent = "SimConnect present.";

    // `client` gives the program's client of the moment (null while the boards reload).
    explicit CPageMonitorSimConnect(std::function<channels::SimConnectClient*()> client, QWidget* parent = nullptr);

    QString StateText() const;
    QTreeWidget* List() const { return mList; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<channels::SimConnectClient*()> mClient;
    QLabel* mState;
    QTreeWidget* mList;
};

}  // namespace app
