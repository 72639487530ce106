#pragma once

#include "offsetcatalog/FSUIPCInfo.h"
#include "offsetcatalog/NameSearch.h"

#include <QDialog>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QShowEvent;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "FSUIPC Offset Chooser": the user picks a documented FSUIPC variable from
// the catalogue beside the program. After DoModal() returns 1 (OK) the caller
// reads the chosen source and row, or simply SelectedVariable().
class COffsetChooserDlg : public QDialog {
    Q_OBJECT

public:
    using FSUIPCData = ::FSUIPCData;
    using CFSUIPCInfo = ::CFSUIPCInfo;

    // Reads the catalogue at `catalogue` (the one beside the program when empty).
    explicit COffsetChooserDlg(QWidget* parent = nullptr, std::filesystem::path catalogue = {});
    ~COffsetChooserDlg() override;

    // Runs the dialog; 1 when a variable was selected.
    int DoModal();

    // The variable the user selected; nothing before a selection.
    std::optional<FSUIPCData> SelectedVariable() const;

    // Messages go to a box over the dialog unless a handler takes them (tests).
    void SetMessageHandler(std::function<void(const QString&)> handler) { mMessageHandler = std::move(handler); }

    // What the caller reads after OK.
    std::string m_szSelectedSource;
    std::map<std::string, CFSUIPCInfo> m_Sources;
    int m_nSelectedIndex = -1;

private:
    void ReadCatalogue(const std::filesystem::path& catalogue);
    void ShowSource(int index);
    void Search(bool next);
    void SelectRow(int row);
    void Choose();
    void ShowMessage(const QString& text);
    // Read errors wait until the dialog shows, so their box stands over it.
    void showEvent(QShowEvent* event) override;
    void ShowPendingMessages();

    QComboBox* mSource;
    QLineEdit* mSearch;
    QPushButton* mSearchNext;
    QTreeWidget* mList;
    QLabel* mCount;
    std::vector<std::string> mNames;  // the names of the listed rows, for the search
    CNameSearch mNameSearch;
    std::function<void(const QString&)> mMessageHandler;
    QStringList mPendingMessages;
};

// The offset of a catalogue variable as a number ("0x0262", "0262"); nothing
// when it is not a hexadecimal number of 0 to FFFF.
std::optional<int> OffsetValueOf(const FSUIPCData& variable);

// The offset type code of a catalogue variable (1 Byte, 2 Word, 3 LongWord,
// 4 ShortInt, 5 SmallInt, 6 LongInt, 7 Float64), from its variable type;
// 0 (Unknown) for texts, single floats and 64-bit integers.
int OffsetTypeCodeOf(const FSUIPCData& variable);
