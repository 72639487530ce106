/*
 * Builds a read-only dialog that lists the keystroke script commands from the shared help list,
 * one row per command with its description. An information icon and an explanatory paragraph sit
 * above the list, and a single Ok button below it.
 */
#include "HelpKeyStroke.h"

#include "channels/KeystrokeHelp.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

CHelpKeyStroke::CHelpKeyStroke(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Keystroke Help"));
    auto* icon = new QLabel();
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral(
        "The following commands are available key modifiers that are recognized by the Kestrova keystroke processing "
        "engine.  A <FUNCT> is a key down and a </FUNCT> is a key up."));
    // Plain text keeps the "<FUNCT>" markers literal; rich text would take them for markup and
    // hide them.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("Commands"));
    mList->setRootIsDecorated(false);
    mList->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Description")});
    for (const auto& entry : channels::KeystrokeHelpList()) {
        mList->addTopLevelItem(new QTreeWidgetItem(
            {QString::fromStdString(entry.command), QString::fromStdString(entry.description)}));
    }
    // The command column as wide as its header, the description as its text.
    mList->setColumnWidth(0, mList->header()->sectionSizeHint(0) + 24);
    // The description column is sized to its longest entry, so long descriptions widen the list
    // rather than being cut off.
    mList->resizeColumnToContents(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    // Only Ok is offered, and accepting closes the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* top = new QHBoxLayout();
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mList, 1);
    layout->addWidget(buttons);
    resize(520, 520);
}

}  // namespace app
