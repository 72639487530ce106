#pragma once

#include <map>
#include <string>

// One documented FSUIPC variable of the offset catalogue. The chooser dialog
// offers it as COffsetChooserDlg::FSUIPCData.
struct FSUIPCData {
    std::string szOffset;       // as written in the file
    std::string szFieldName;    // shown as the name
    std::string szVarType;
    std::string szBase;
    std::string szExpression;   // shown as the conversion
    std::string szReadWrite;
    std::string szCategory;
    std::string szVarName;
    std::string szSizeBits;
    std::string szSizeBytes;
    bool bSigned = false;
    std::string szUsage;        // shown as the comment
    int nBit = -1;              // -1: none
};

// The variables of one catalogue source, indexed 0, 1, 2 ... in the order
// they were added.
class CFSUIPCInfo {
public:
    void Add(const FSUIPCData& data);
    // A copy of the variable at `index`; an empty variable when there is none.
    FSUIPCData Get(unsigned index) const;
    unsigned CountItems() const;

private:
    std::map<unsigned, FSUIPCData> mItems;
};
