/*
 * Lists the internal variables of the variable store with their values, refreshing on a timer
 * while the page is visible, and lets the user add a variable or set the value of the selected
 * one. Refill adds a row for each name not yet listed and rewrites values only where the text
 * differs; it removes no rows. New names are checked case-insensitively against the store before
 * they are registered, and values are edited in CVariableValueDlg, which accepts only 32-bit
 * integers.
 */
#include "PageMonitorInternal.h"

#include "common/UserPrompts.h"
#include "tracker/VariableStore.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace app {

namespace {

using Prompt = common::IUserPrompts;

// %1 is replaced with the rejected name.
constexpr const char* kDuplicateName = "A variable with this name (%1) already exists.\n";
constexpr const char* kSelectFirst = "Please select an internal variable item first.";

}  // namespace

CPageMonitorInternal::CPageMonitorInternal(tracker::CVariableStore& variables, common::IUserPrompts& prompts,
                                           QWidget* parent)
    : QWidget(parent), mVariables(variables), mPrompts(prompts) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>Internal Variables Monitor</b>")));
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("MonitorList"));
    mList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Current Value")});
    mList->setRootIsDecorated(false);
    mList->setAllColumnsShowFocus(true);
    layout->addWidget(mList, 1);
    auto* buttons = new QHBoxLayout();
    auto* create = new QPushButton(QStringLiteral("&New"));
    create->setObjectName(QStringLiteral("New"));
    auto* update = new QPushButton(QStringLiteral("&Update"));
    update->setObjectName(QStringLiteral("Update"));
    buttons->addWidget(create);
    buttons->addWidget(update);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(create, &QPushButton::clicked, this, &CPageMonitorInternal::AskNewVariable);
    connect(update, &QPushButton::clicked, this, &CPageMonitorInternal::UpdateSelected);
    mTimer.setInterval(kRefreshMs);
    connect(&mTimer, &QTimer::timeout, this, &CPageMonitorInternal::Refill);
}

void CPageMonitorInternal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fills the list at once so a showing does not wait one timer interval for its first values.
    Refill();
    mTimer.start();
}

void CPageMonitorInternal::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The rows stay as last shown; the next showing refills them.
    mTimer.stop();
}

void CPageMonitorInternal::Refill() {
    bool added = false;
    for (const auto& [name, value] : mVariables.Snapshot()) {
        // Variables without a name get no row.
        if (name.empty()) continue;
        const QString text = QString::fromStdString(name);
        // Rows are found by exact, case-sensitive name in column 0, so names differing only in
        // case get rows of their own.
        const auto found = mList->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        QTreeWidgetItem* row = found.isEmpty() ? nullptr : found.front();
        if (!row) {
            row = new QTreeWidgetItem(mList, {text});
            added = true;
        }
        const QString shown = QString::number(value);
        // Only changed values are rewritten, so an unchanged row is left alone on each tick.
        if (row->text(1) != shown) row->setText(1, shown);
    }
    // Columns are resized only when rows were added, not on value changes; UpdateSelected resizes
    // after its own change.
    if (added) SizeColumns();
}

void CPageMonitorInternal::AskNewVariable() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("New variable"), QStringLiteral("Name:"),
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    // A cancelled dialog or a name that is blank after trimming does nothing.
    if (ok && !name.isEmpty()) CreateVariable(name);
}

bool CPageMonitorInternal::CreateVariable(const QString& name) {
    // The check ignores case: with "Gear" registered, "GEAR" is rejected with a warning and false
    // is returned.
    for (const std::string& known : mVariables.Names()) {
        if (QString::fromStdString(known).compare(name, Qt::CaseInsensitive) == 0) {
            mPrompts.MessageBox(QString::fromLatin1(kDuplicateName).arg(name).toStdString(), Prompt::Icon::Warning,
                                Prompt::Buttons::Ok);
            return false;
        }
    }
    mVariables.RegisterVariable(name.toStdString());
    Refill();
    return true;
}

void CPageMonitorInternal::UpdateSelected() {
    QTreeWidgetItem* row = mList->currentItem();
    // A current item that is not selected counts as no selection.
    if (!row || !row->isSelected()) {
        mPrompts.MessageBox(kSelectFirst, Prompt::Icon::Information, Prompt::Buttons::Ok);
        return;
    }
    const std::string name = row->text(0).toStdString();
    // The dialog opens with the variable's present value.
    CVariableValueDlg dialog(row->text(0), mVariables.GetVariable(name), this);
    if (dialog.exec() != QDialog::Accepted) return;
    mVariables.SetVariable(name, dialog.Value());
    Refill();
    // Resized because the new value may be wider than the column.
    SizeColumns();
}

void CPageMonitorInternal::SizeColumns() {
    for (int column = 0; column < mList->columnCount(); ++column) mList->resizeColumnToContents(column);
}

CVariableValueDlg::CVariableValueDlg(const QString& name, std::int32_t value, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Internal Variable Value"));
    auto* form = new QFormLayout(this);
    auto* nameLabel = new QLabel(name);
    nameLabel->setObjectName(QStringLiteral("Name"));
    mValue = new QLineEdit(QString::number(value));
    mValue->setObjectName(QStringLiteral("Value"));
    // The validator spans the full 32-bit range; text such as "-" or an empty field is only
    // intermediate, which disables OK below.
    mValue->setValidator(new QIntValidator(std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max(), mValue));
    form->addRow(QStringLiteral("Name:"), nameLabel);
    form->addRow(QStringLiteral("Value:"), mValue);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK follows the validator on each edit; the dialog opens with a valid number, so OK starts
    // enabled.
    connect(mValue, &QLineEdit::textChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(mValue->hasAcceptableInput());
    });
}

// Reads the text as an integer; toInt gives 0 for text it cannot parse.
std::int32_t CVariableValueDlg::Value() const { return mValue->text().toInt(); }

}  // namespace app
