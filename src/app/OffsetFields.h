#pragma once

#include "tracker/ActionRecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace app {

// The fields that name an offset on the FSUIPC action pages: offset name,
// offset (hexadecimal) and type. The page owns the widgets through its form.
class COffsetFields {
public:
    // Adds the three rows to `form`; `edited` runs after every user edit.
    COffsetFields(QFormLayout* form, const std::function<void()>& edited);

    void Load(const tracker::ActionRecord& action);
    void Store(tracker::ActionRecord& record) const;
    // Shows a variable chosen from the offset catalogue, as if typed.
    void Fill(const std::string& name, std::int32_t offset, std::int32_t type);
    // Why the offset cannot be read yet (no number, no type), or empty.
    QString Problem() const;

private:
    // Marks the field that keeps the offset from being read, clears the others.
    void MarkProblem();

private:
    QLineEdit* mName;
    QLineEdit* mOffset;
    std::int32_t mOffsetValue = 0;  // the last offset the field held that was one
    QComboBox* mType;
};

// Fills an offset type list: its position is the type code.
void FillOffsetTypes(QComboBox* list, std::int32_t type);
QSpinBox* NewNumberField(QWidget* page);
// Names a form field after what it holds; a field named `unused` is disabled.
void SetFieldLabel(QFormLayout* form, QWidget* field, const QString& text, const QString& unused);

}  // namespace app
