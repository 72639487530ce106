#pragma once

#include "PostedCalls.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QHideEvent;
class QPlainTextEdit;
class QShowEvent;

namespace app {

// "Recording...": every key typed anywhere on the desktop is written into the
// box as key script text, through the key hook, which is installed only while
// the dialog is open. "&Save" keeps the text.
class CRecordKeystrokesDlg : public QDialog {
    Q_OBJECT

public:
    explicit CRecordKeystrokesDlg(QWidget* parent = nullptr);
    ~CRecordKeystrokesDlg() override;

    QString Script() const;
    bool HookInstalled() const { return mHookInstalled; }

    // Messages go to a box over the dialog unless a handler takes them (tests).
    void SetMessageHandler(std::function<void(const QString&)> handler) { mMessageHandler = std::move(handler); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static void OnKey(void* context, std::uint32_t virtualKey, std::uint32_t flags);
    void Append(std::uint32_t virtualKey, std::uint32_t flags);
    void RemoveHook();
    void ShowMessage(const QString& text);

    QPlainTextEdit* mText;
    CPostedCalls* mPosted;  // the hook thread's keys reach the text through it
    bool mHookInstalled = false;
    std::function<void(const QString&)> mMessageHandler;
};

// False only when the desktop lists its input devices and none of them is a pointer.
bool DesktopHasPointer();

}  // namespace app
