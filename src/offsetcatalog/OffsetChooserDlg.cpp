/*
 * A Qt dialog that lists the variables of one catalogue source at a time and returns the row the
 * user picks. The constructor builds the widgets, wires the signals and reads the catalogue.
 * Changing the source rebuilds both the list and the name table that CNameSearch scans, and Select
 * stores the chosen catalogue index and accepts. Read errors wait until the dialog appears and
 * then go through ShowMessage. The two free functions turn a chosen variable's offset and type
 * texts into numbers.
 */
#include "offsetcatalog/OffsetChooserDlg.h"

#include "offsetcatalog/OffsetCatalogue.h"

#include <QComboBox>
#include <QDialogButtonBox>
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

#include <algorithm>
#include <cctype>

namespace {

// Each row keeps its catalogue index under this role, and Choose reads the index from there.
constexpr int kIndexRole = Qt::UserRole;

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Orders source names case-insensitively, comparing byte by byte after tolower.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

}  // namespace

COffsetChooserDlg::COffsetChooserDlg(QWidget* parent, std::filesystem::path catalogue) : QDialog(parent) {
    setWindowTitle(QStringLiteral("FSUIPC Offset Chooser"));
    mSource = new QComboBox();
    mSource->setObjectName(QStringLiteral("Source"));
    mSearch = new QLineEdit();
    mSearch->setObjectName(QStringLiteral("Search"));
    mSearchNext = new QPushButton(QStringLiteral("..."));
    mSearchNext->setObjectName(QStringLiteral("SearchNext"));
    mSearchNext->setToolTip(QStringLiteral("Find the next name holding the search text"));
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("Variables"));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Offset"), QStringLiteral("Bit/Size"),
                            QStringLiteral("Conversion"), QStringLiteral("Comment")});
    mList->header()->setStretchLastSection(false);
    mCount = new QLabel(QStringLiteral("0 Items"));
    mCount->setObjectName(QStringLiteral("ItemCount"));
    auto* select = new QPushButton(QStringLiteral("&Select"));
    select->setObjectName(QStringLiteral("Select"));
    select->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("Cancel"));

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Source:")));
    top->addWidget(mSource, 1);
    top->addWidget(new QLabel(QStringLiteral("Search:")));
    top->addWidget(mSearch, 1);
    top->addWidget(mSearchNext);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(mCount);
    bottom->addStretch(1);
    bottom->addWidget(select);
    bottom->addWidget(cancel);
    // The layout set on this dialog takes ownership of the nested layouts and widgets, so none of
    // them is deleted by hand.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mList, 1);
    layout->addLayout(bottom);
    resize(760, 480);

    connect(mSource, &QComboBox::currentIndexChanged, this, &COffsetChooserDlg::ShowSource);
    // textEdited fires only on user edits, so setting the text in code starts no search.
    connect(mSearch, &QLineEdit::textEdited, this, [this] { Search(false); });
    connect(mSearchNext, &QPushButton::clicked, this, [this] { Search(true); });
    connect(select, &QPushButton::clicked, this, &COffsetChooserDlg::Choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    ReadCatalogue(catalogue.empty() ? COffsetCatalogue::DefaultPath() : catalogue);
}

COffsetChooserDlg::~COffsetChooserDlg() = default;

int COffsetChooserDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 0; }

std::optional<FSUIPCData> COffsetChooserDlg::SelectedVariable() const {
    auto source = m_Sources.find(m_szSelectedSource);
    // Checks the source and the index range before Get, so a negative or stale index gives
    // nothing.
    if (m_nSelectedIndex < 0 || source == m_Sources.end()) return std::nullopt;
    const auto index = static_cast<unsigned>(m_nSelectedIndex);
    if (index >= source->second.CountItems()) return std::nullopt;
    return source->second.Get(index);
}

void COffsetChooserDlg::ReadCatalogue(const std::filesystem::path& catalogue) {
    // With no path at all, the message waits in mPendingMessages and the list stays empty.
    if (catalogue.empty()) {
        mPendingMessages.push_back(QString::fromUtf8(kOffsetCatalogueMissingText));
        return;
    }
    COffsetCatalogue reader;
    reader.LoadFile(catalogue);  // a missing or unreadable file leaves the list empty
    m_Sources = reader.Sources();
    std::vector<std::string> names = reader.SourceNames();
    // The stable sort keeps equal names in file order. A duplicate name appears as several combo
    // entries, which all show the same shared variables.
    std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
    // The blocker stops addItem and setCurrentIndex from calling ShowSource once per item, so
    // ShowSource runs exactly once below. With no names the index stays -1 and an empty list shows
    // "0 Items".
    const QSignalBlocker quiet(mSource);
    for (const auto& name : names) mSource->addItem(Text(name));
    mSource->setCurrentIndex(-1);
    if (!names.empty()) mSource->setCurrentIndex(0);
    ShowSource(mSource->currentIndex());
}

void COffsetChooserDlg::ShowSource(int index) {
    mList->clear();
    mNames.clear();
    mNameSearch.Reset();
    // The combo text converts the name back to the key used in m_Sources. A source without
    // variables has no entry there and lists nothing.
    m_szSelectedSource = index >= 0 ? mSource->itemText(index).toStdString() : std::string();
    auto source = m_Sources.find(m_szSelectedSource);
    if (source != m_Sources.end()) {
        const unsigned count = source->second.CountItems();
        QList<QTreeWidgetItem*> rows;
        rows.reserve(static_cast<qsizetype>(count));
        mNames.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            const FSUIPCData variable = source->second.Get(i);
            auto* row = new QTreeWidgetItem({Text(variable.szFieldName), Text(variable.szOffset),
                                             variable.nBit == -1 ? QStringLiteral("N/A") : QString::number(variable.nBit),
                                             Text(variable.szExpression), Text(variable.szUsage)});
            row->setData(0, kIndexRole, i);
            row->setToolTip(4, Text(variable.szUsage));
            rows.push_back(row);
            mNames.push_back(variable.szFieldName);
        }
        mList->addTopLevelItems(rows);
    }
    // The first four columns fit their content, and the comment column keeps at least 200 pixels.
    for (int column = 0; column < 4; ++column) mList->resizeColumnToContents(column);
    mList->setColumnWidth(4, std::max(mList->columnWidth(4), 200));
    mCount->setText(QStringLiteral("%1 Items").arg(mList->topLevelItemCount()));
}

void COffsetChooserDlg::Search(bool next) {
    const std::string text = mSearch->text().toStdString();
    // When there is no hit, the current selection stays as it is.
    const int row = next ? mNameSearch.FindNext(mNames, text) : mNameSearch.Find(mNames, text);
    if (row >= 0) SelectRow(row);
}

void COffsetChooserDlg::SelectRow(int row) {
    QTreeWidgetItem* item = mList->topLevelItem(row);
    if (item == nullptr) return;
    mList->setCurrentItem(item);
    mList->scrollToItem(item);
}

void COffsetChooserDlg::Choose() {
    const QList<QTreeWidgetItem*> selected = mList->selectedItems();
    // Without a selection the dialog warns and stays open.
    if (selected.isEmpty()) {
        ShowMessage(QStringLiteral("Please select an item first"));
        return;
    }
    m_nSelectedIndex = selected.front()->data(0, kIndexRole).toInt();
    accept();
}

void COffsetChooserDlg::ShowMessage(const QString& text) {
    if (mMessageHandler) {
        mMessageHandler(text);
        return;
    }
    QMessageBox::warning(this, windowTitle(), text);
}

void COffsetChooserDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A zero timer posts the call to the event loop, so the message box opens after the dialog is
    // on screen and stands over it.
    if (!mPendingMessages.isEmpty()) QTimer::singleShot(0, this, &COffsetChooserDlg::ShowPendingMessages);
}

void COffsetChooserDlg::ShowPendingMessages() {
    // Taking the list empties it first, so each message shows once even if the dialog is shown
    // again.
    const QStringList messages = std::exchange(mPendingMessages, {});
    for (const QString& text : messages) ShowMessage(text);
}

std::optional<int> OffsetValueOf(const FSUIPCData& variable) {
    std::string text = variable.szOffset;
    // The 0x prefix is stripped only when more characters follow, so a bare 0x is kept and then
    // fails on the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    // At most four hex digits bound the value to 0 through 65535. For example, 0x0262 gives 2 *
    // 256 + 6 * 16 + 2 = 610.
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

int OffsetTypeCodeOf(const FSUIPCData& variable) {
    static const std::map<std::string, int> kCodes = {{"byte", 1}, {"ushort", 2}, {"uint", 3}, {"sbyte", 4},
                                                      {"short", 5}, {"int", 6}, {"double", 7}};
    // The variable type text must match exactly, case included; any other text gives 0.
    auto code = kCodes.find(variable.szVarType);
    return code == kCodes.end() ? 0 : code->second;
}
