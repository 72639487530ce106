#pragma once

#include "channels/KeystrokeBackend.h"
#include "channels/WindowInfo.h"

#include <QDialog>
#include <QPoint>

#include <memory>

class QLabel;
class QLineEdit;
class QMouseEvent;

namespace app {

// "Find Window": the user drags the finder icon over any window; the window
// under the pointer is framed and its text, class, parent and program are
// shown. OK hands them to the keystroke page.
class CWindowFinderDlg : public QDialog {
    Q_OBJECT

public:
    CWindowFinderDlg(channels::IKeystrokeBackend& backend, QWidget* parent = nullptr);
    ~CWindowFinderDlg() override;

    channels::WindowInfo Info() const { return mInfo; }

    // The drag, as the mouse drives it: the press on the icon, each move (in
    // screen coordinates) and the release.
    void StartDrag();
    void TrackPoint(const QPoint& global);
    void EndDrag();
    bool Dragging() const { return mDragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsOwnWindow(channels::WindowHandle window) const;
    void Show(const channels::WindowInfo& info);
    void Frame(channels::WindowHandle window);

    channels::IKeystrokeBackend& mBackend;
    QLabel* mIcon;
    QLineEdit* mName;
    QLineEdit* mClass;
    QLineEdit* mFileName;
    QLineEdit* mMd5;
    QLineEdit* mParentName;
    QLineEdit* mParentClass;
    std::unique_ptr<QWidget> mFrame;  // the red frame over the window under the pointer
    channels::WindowInfo mInfo;
    channels::WindowHandle mLast = 0;
    bool mDragging = false;
    bool mOwnerHidden = false;
};

}  // namespace app
