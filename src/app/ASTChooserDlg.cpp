/*
 * Builds a searchable list dialog over one data file, lists each item that a reader function
 * returns, and hands back the one the user selects. The public constructor sets up a one-column
 * reader for an avionics direction. The protected one takes any Kind, so a subclass can bring its
 * own columns and reader. Build creates the widgets before Load fills them, because Load reads the
 * column count from the list. Read problems are queued in Load and shown only once the dialog is
 * visible, through ShowMessage, which a handler can take over.
 */
#include "ASTChooserDlg.h"

#include "PmSystemsDetailDlg.h"
#include "channels/avionics/AvionicsChannels.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace app {
namespace {

// Role under which each row's column 0 keeps its index into mItems, so a selected row maps back to
// the item it shows.
constexpr int kIndexRole = Qt::UserRole;

// Passing the size converts the whole std::string, including any embedded null bytes, rather than
// stopping at the first one.
QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An empty folder defers to the avionics package's path for the file name; otherwise the file is
// joined to the folder, so folder "/tmp/x" with "AST_SDK.ini" gives "/tmp/x/AST_SDK.ini".
std::filesystem::path DataPath(const std::filesystem::path& folder, const std::string& fileName) {
    return folder.empty() ? avionics::AvionicsDataPath(fileName.c_str()) : folder / fileName;
}

}  // namespace

CASTChooserDlg::CASTChooserDlg(avionics::ChooserDirection direction, const std::string& fileName,
                               const std::string& displayName, QWidget* parent, std::filesystem::path folder)
    : CASTChooserDlg(Kind {{QStringLiteral("Name")},
                           [direction](const std::filesystem::path& path) {
                               // The lambda captures the direction, so the Kind's reader needs
                               // only the path.
                               return avionics::ReadAvionicsIni(path, direction);
                           },
                           QString::fromUtf8(avionics::kDataFileErrorText)},
                     fileName, displayName, parent, std::move(folder)) {}

CASTChooserDlg::CASTChooserDlg(Kind kind, const std::string& fileName, const std::string& displayName,
                               QWidget* parent, std::filesystem::path folder)
    : QDialog(parent) {
    // Build must run first: Load reads mList's column count and fills mList and mCount.
    Build(kind.columns, displayName);
    Load(kind, DataPath(folder, fileName), fileName);
}

CASTChooserDlg::~CASTChooserDlg() = default;

// Choose calls accept() only after it has stored a selection, so a 1 here means SelectedItem()
// holds a value.
int CASTChooserDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 0; }

void CASTChooserDlg::Build(const QStringList& columns, const std::string& displayName) {
    setWindowTitle(Text(displayName) + QStringLiteral(" Variable Chooser"));
    mSearch = new QLineEdit();
    mSearch->setObjectName(QStringLiteral("Search"));
    auto* next = new QPushButton(QStringLiteral("..."));
    next->setObjectName(QStringLiteral("SearchNext"));
    next->setToolTip(QStringLiteral("Find the next name holding the search text"));
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("Variables"));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setHeaderLabels(columns);
    mCount = new QLabel(QStringLiteral("0 Items"));
    mCount->setObjectName(QStringLiteral("ItemCount"));
    auto* select = new QPushButton(QStringLiteral("&Select"));
    select->setObjectName(QStringLiteral("Select"));
    select->setDefault(true);
    auto* detail = new QPushButton(QStringLiteral("&Detail"));
    detail->setObjectName(QStringLiteral("Detail"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("Cancel"));

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Search:")));
    top->addWidget(mSearch, 1);
    top->addWidget(next);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(mCount);
    bottom->addStretch(1);
    bottom->addWidget(select);
    bottom->addWidget(detail);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mList, 1);
    layout->addLayout(bottom);
    // More than one column gets a window 720 wide, a single name column 420; the height is 460
    // either way.
    resize(columns.size() > 1 ? 720 : 420, 460);

    // Editing the text searches afresh with Find, while the "..." button asks FindNext; both are
    // given the same mNames.
    connect(mSearch, &QLineEdit::textEdited, this, [this] { Search(false); });
    connect(next, &QPushButton::clicked, this, [this] { Search(true); });
    connect(select, &QPushButton::clicked, this, &CASTChooserDlg::Choose);
    connect(detail, &QPushButton::clicked, this, &CASTChooserDlg::ShowDetail);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click selects just as the Select button does.
    connect(mList, &QTreeWidget::itemDoubleClicked, this, &CASTChooserDlg::Choose);
}

// Rows, mItems and mNames are filled in the same order and the list is not sorted here, so a row
// number is also an index into mItems and mNames.
void CASTChooserDlg::Load(const Kind& kind, const std::filesystem::path& path, const std::string& fileName) {
    ChooserList list = kind.reader(path);
    mItems = std::move(list.items);
    // More than one column means each row shows name, multiplier and comment; otherwise it shows
    // the name only.
    const bool pmSystems = mList->columnCount() > 1;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(mItems.size()));
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        const ChooserItem& item = mItems[i];
        auto* row = pmSystems ? new QTreeWidgetItem({Text(item.szName), Text(item.szMultiplier), Text(item.szComment)})
                              : new QTreeWidgetItem({Text(item.szName)});
        row->setData(0, kIndexRole, static_cast<int>(i));
        rows.push_back(row);
        mNames.push_back(item.szName);
    }
    mList->addTopLevelItems(rows);
    for (int column = 0; column < mList->columnCount(); ++column) mList->resizeColumnToContents(column);
    // For example, 3 items read gives "3 Items".
    mCount->setText(QStringLiteral("%1 Items").arg(mItems.size()));
    // A readable file queues nothing; items from an unreadable one are still listed.
    if (list.bReadable) return;
    // What was read stays listed: the page stays usable with it.
    if (!list.szMessage.empty()) mPendingMessages.push_back(Text(list.szMessage));
    QString error = kind.readErrorText;
    // The reader's own message is queued first, then the kind's text with "%s" replaced, e.g.
    // "Cannot read %s" with "AST_SDK.ini" becomes "Cannot read AST_SDK.ini".
    mPendingMessages.push_back(error.replace(QStringLiteral("%s"), Text(fileName)));
}

void CASTChooserDlg::Search(bool next) {
    const std::string text = mSearch->text().toStdString();
    const int row = next ? mNameSearch.FindNext(mNames, text) : mNameSearch.Find(mNames, text);
    // A negative row means no match, and the current selection stays as it was.
    if (row < 0) return;
    QTreeWidgetItem* item = mList->topLevelItem(row);
    mList->setCurrentItem(item);
    mList->scrollToItem(item);
}

std::optional<ChooserItem> CASTChooserDlg::CurrentItem() const {
    const QList<QTreeWidgetItem*> selected = mList->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const int index = selected.front()->data(0, kIndexRole).toInt();
    // An index outside mItems yields nothing rather than reading past the vector.
    if (index < 0 || static_cast<std::size_t>(index) >= mItems.size()) return std::nullopt;
    return mItems[static_cast<std::size_t>(index)];
}

void CASTChooserDlg::Choose() {
    // mSelected is overwritten even when nothing is selected, so a failed Choose clears an earlier
    // choice.
    mSelected = CurrentItem();
    if (!mSelected) {
        ShowMessage(QStringLiteral("Please select an item first"));
        return;
    }
    accept();
}

void CASTChooserDlg::ShowDetail() {
    const auto item = CurrentItem();
    if (!item) {
        ShowMessage(QStringLiteral("Please select an item first, then choose to view details."));
        return;
    }
    // The detail dialog runs modally over this one and changes neither the selection nor
    // mSelected.
    CpmSystemsDetailDlg detail(*item, this);
    detail.exec();
}

void CASTChooserDlg::ShowMessage(const QString& text) {
    if (mMessageHandler) {
        mMessageHandler(text);
        return;
    }
    // Without a handler, a warning box titled like the dialog is shown.
    QMessageBox::warning(this, windowTitle(), text);
}

void CASTChooserDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The zero-delay timer runs the messages only after the show has been handled, once the dialog
    // is on screen.
    if (!mPendingMessages.isEmpty()) QTimer::singleShot(0, this, &CASTChooserDlg::ShowPendingMessages);
}

void CASTChooserDlg::ShowPendingMessages() {
    // The queue is emptied before any box opens, so a later showEvent, even one raised during a
    // box's own loop, finds nothing and each message appears once.
    const QStringList messages = std::exchange(mPendingMessages, {});
    for (const QString& text : messages) ShowMessage(text);
}

}  // namespace app
