// Updater.so: the update checker, loaded by name when the user asks for it.
#include "UpdateCheck.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <cwchar>
#include <string>

namespace {

std::int32_t Check(void* parent, const QString& module) {
    return updater::CheckForUpdate(updater::DefaultContext(static_cast<QWidget*>(parent), module.toStdString()));
}

}  // namespace

// `parent`: the calling window (a QWidget), or null.
extern "C" __attribute__((visibility("default"))) std::int32_t CheckForUpdateW(void* parent, const wchar_t* module) {
    return Check(parent, QString::fromWCharArray(module ? module : L""));
}

extern "C" __attribute__((visibility("default"))) std::int32_t CheckForUpdateA(void* parent, const char* module) {
    // The narrow form widens the name and takes the same road.
    const QString wide = QString::fromLocal8Bit(module ? module : "");
    const std::wstring name = wide.toStdWString();
    return CheckForUpdateW(parent, name.c_str());
}
