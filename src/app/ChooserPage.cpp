/*
 * Runs an action page's modal dialogs, announcing each before it runs.
 */
#include "ChooserPage.h"

#include <QDialog>

namespace app {

int CChooserPage::RunDialog(QDialog& dialog) {
    emit DialogOpened(&dialog);
    return dialog.exec();
}

}  // namespace app
