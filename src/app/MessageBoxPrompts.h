#pragma once

#include "common/UserPrompts.h"

class QWidget;

namespace app {

// The core's questions and messages as message boxes over the main window.
class MessageBoxPrompts : public common::IUserPrompts {
public:
    void SetParent(QWidget* parent) { mParent = parent; }
    Answer MessageBox(const std::string& text, Icon icon, Buttons buttons) override;

private:
    QWidget* mParent = nullptr;  // not owned
};

}  // namespace app
