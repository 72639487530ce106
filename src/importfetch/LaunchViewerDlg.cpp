/*
 * A read-only viewer that shows a file name above its description text, with a single Close
 * button.
 */
#include "LaunchViewerDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace importfetch {

CLaunchViewerDlg::CLaunchViewerDlg(const std::string& fileName, const std::string& description, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CLaunchViewerDlg"));
    setWindowTitle(QStringLiteral("Description"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QString::fromStdString(fileName));
    name->setObjectName(QStringLiteral("filename"));
    layout->addWidget(name);
    auto* text = new QPlainTextEdit(QString::fromStdString(description));
    text->setObjectName(QStringLiteral("description"));
    // Read-only, so the text can be selected and copied but not edited.
    text->setReadOnly(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button sends rejected, so exec() returns QDialog::Rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 260);
}

}  // namespace importfetch
