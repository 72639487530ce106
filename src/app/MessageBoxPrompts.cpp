/*
 * Shows the core's prompts as Qt message boxes. The core's icon and button choices are mapped to
 * their QMessageBox counterparts, and the clicked button is mapped back to an Answer.
 */
#include "MessageBoxPrompts.h"

#include <QMessageBox>
#include <QString>

namespace app {

namespace {

// Information, and any value the switch does not list, maps to the plain information icon.
QMessageBox::Icon ToQt(common::IUserPrompts::Icon icon) {
    switch (icon) {
    case common::IUserPrompts::Icon::Warning: return QMessageBox::Warning;
    case common::IUserPrompts::Icon::Error: return QMessageBox::Critical;
    case common::IUserPrompts::Icon::Question: return QMessageBox::Question;
    case common::IUserPrompts::Icon::Information: break;
    }
    return QMessageBox::Information;
}

// Ok, and any value the switch does not list, gives a single Ok button.
QMessageBox::StandardButtons ToQt(common::IUserPrompts::Buttons buttons) {
    switch (buttons) {
    case common::IUserPrompts::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case common::IUserPrompts::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case common::IUserPrompts::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case common::IUserPrompts::Buttons::Ok: break;
    }
    return QMessageBox::Ok;
}

}  // namespace

common::IUserPrompts::Answer MessageBoxPrompts::MessageBox(const std::string& text, Icon icon, Buttons buttons) {
    // exec() blocks in a modal loop until the box is closed. With no parent set, the box has no
    // owner window.
    QMessageBox box(ToQt(icon), QStringLiteral("Kestrova KPM"), QString::fromStdString(text), ToQt(buttons), mParent);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    // Ok, and any other result, is reported as Answer::Ok.
    default: return Answer::Ok;
    }
}

}  // namespace app
