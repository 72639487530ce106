#include "Pagelogicwizard.h"

#include "common/UserPrompts.h"
#include "logicwizard/NewLogicWizard.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

namespace {

using Prompt = common::IUserPrompts;

std::string Format(const char* format, const QString& text) {
    return QString::fromLatin1(format).arg(text).toStdString();
}

}  // namespace

CPagelogicwizard::CPagelogicwizard(common::IUserPrompts& prompts, QWidget* parent)
    : QWidget(parent), mPrompts(prompts) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>Logic Processors</b>")));
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("LogicList"));
    mList->setHeaderLabels({QStringLiteral("Name")});
    mList->setRootIsDecorated(false);
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(mList, 1);
    auto* buttons = new QHBoxLayout();
    auto add = [this, buttons](const char* name, const QString& text, void (CPagelogicwizard::*slot)()) {
        auto* button = new QPushButton(text);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
    };
    add("New", QStringLiteral("&New"), &CPagelogicwizard::New);
    add("Modify", QStringLiteral("&Modify"), &CPagelogicwizard::Modify);
    add("Delete", QStringLiteral("&Delete"), &CPagelogicwizard::Delete);
    add("Export", QStringLiteral("&Export"), &CPagelogicwizard::Export);
    add("ExportAll", QStringLiteral("Export &All"), &CPagelogicwizard::ExportAll);
    add("Import", QStringLiteral("&Import"), &CPagelogicwizard::AskImportFile);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void CPagelogicwizard::RunWizard(const QString& title, const QTreeWidgetItem* processor) {
    CNewLogicWizard wizard(title, this, 0);
    wizard.SetData(mList);
    if (processor) wizard.SetModify(processor->data(0, Qt::UserRole));
    wizard.DoModal();
}

void CPagelogicwizard::New() { RunWizard(QStringLiteral("New Logic Processor Wizard"), nullptr); }

void CPagelogicwizard::Modify() {
    const QTreeWidgetItem* row = mList->currentItem();
    if (!row || !row->isSelected() || !row->data(0, Qt::UserRole).isValid()) return;
    RunWizard(QStringLiteral("Modify Logic Processor Wizard"), row);
}

void CPagelogicwizard::Delete() {
    QTreeWidgetItem* row = mList->currentItem();
    if (!row || !row->isSelected()) return;
    if (mPrompts.MessageBox(Format("Are you sure you wish to delete %1\n", row->text(0)), Prompt::Icon::Question,
                            Prompt::Buttons::YesNo) == Prompt::Answer::No) {
        return;
    }
    delete row;
}

void CPagelogicwizard::Export() {
    const auto selected = mList->selectedItems();
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = mList->topLevelItem(i);
        if (!selected.contains(row)) continue;
        mPrompts.MessageBox(Format("Exporting %1\n", row->text(0)), Prompt::Icon::Information, Prompt::Buttons::Ok);
        return;
    }
}

void CPagelogicwizard::ExportAll() {
    const auto selected = mList->selectedItems();
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = mList->topLevelItem(i);
        if (!selected.contains(row)) continue;
        mPrompts.MessageBox(Format("Exporting %1\n", row->text(0)), Prompt::Icon::Information, Prompt::Buttons::Ok);
    }
}

void CPagelogicwizard::AskImportFile() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setNameFilters({QStringLiteral("XML File (*.xml)"), QStringLiteral("All Files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    ImportFile(dialog.selectedFiles().front());
}

void CPagelogicwizard::ImportFile(const QString& path) {
    mPrompts.MessageBox(Format("Importing %1\n", path), Prompt::Icon::Information, Prompt::Buttons::Ok);
}

}  // namespace app
