/*
 * A modal question for a file that already exists, with five buttons whose clicks end the dialog
 * with their own Answer value; exec() then returns that value. Each button carries an object name
 * that tests look it up by.
 */
#include "FileExistsDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace importfetch {

CFileExistsDlg::CFileExistsDlg(const std::string& fileName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CFileExistsDlg"));
    setWindowTitle(QStringLiteral("File exists"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(Question(fileName));
    text->setObjectName(QStringLiteral("question"));
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout();
    const struct {
        const char* name;
        const char* label;
        Answer answer;
    } kButtons[] = {{"yes", "&Yes", Yes},
                    {"no", "&No", No},
                    {"yestoall", "Yes to &all", YesToAll},
                    {"notoall", "N&o to all", NoToAll},
                    {"cancel", "Cancel", Cancel}};
    for (const auto& b : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.label));
        button->setObjectName(QString::fromLatin1(b.name));
        // done(answer) makes exec() return the Answer itself; since the enum starts at 10, no
        // answer is equal to QDialog's Rejected (0) or Accepted (1).
        connect(button, &QPushButton::clicked, this, [this, answer = b.answer] { done(answer); });
        buttons->addWidget(button);
        // "No" is the default button, so pressing Enter keeps the existing file.
        if (b.answer == No) button->setDefault(true);
    }
    layout->addLayout(buttons);
}

QString CFileExistsDlg::Question(const std::string& fileName) {
    return QStringLiteral("The selected file %1 exists.\nDo you wish to overwrite it?").arg(QString::fromStdString(fileName));
}

}  // namespace importfetch
