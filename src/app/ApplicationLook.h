#pragma once

#include <QString>
#include <QStringList>

class QMenu;
class QObject;

namespace app {

// The looks View -> Application Look offers: the widget styles this desktop
// has, plus a light and a dark look (the dark one for night flying).
QStringList ApplicationLooks();
inline constexpr const char* kLightLook = "Light";
inline constexpr const char* kDarkLook = "Dark";

// Puts `look` on the whole program; false when there is no such look.
bool ApplyApplicationLook(const QString& look);
// The look kept in the user profile ("ApplicationLook"), empty when none.
QString StoredApplicationLook();
void StoreApplicationLook(const QString& look);

// Fills `menu` with one checkable entry per look; choosing one applies and keeps it.
void FillApplicationLookMenu(QMenu* menu);

}  // namespace app
