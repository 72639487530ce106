#pragma once

#include "ActionPage.h"

class QDialog;

namespace app {

// An action page that opens dialogs (choosers, finders, help). Each dialog
// is announced before it runs, which is how the tests drive it.
class CChooserPage : public CActionPage {
    Q_OBJECT

public:
    using CActionPage::CActionPage;

signals:
    void DialogOpened(QDialog* dialog);

protected:
    // Runs `dialog` modally over the page; the dialog's result.
    int RunDialog(QDialog& dialog);
};

}  // namespace app
