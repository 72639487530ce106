/*
 * Lets the user pick the program's widget style: the styles Qt reports, plus Light and Dark, which
 * both draw with Fusion using palettes set up here. Applying a look sets the style and palette on
 * the whole application. The menu stores a look in QSettings only after applying it has worked.
 * StoredApplicationLook only reads the setting back; nothing here applies it at start.
 */
#include "ApplicationLook.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace app {

namespace {

// Read and write both open QSettings under these names, so the two must stay the same for a stored
// look to be found.
constexpr const char* kOrganisation = "Veltrane Limited";
constexpr const char* kApplication = "Kestrova KPM";
constexpr const char* kLookKey = "ApplicationLook";
// The light and the dark look are drawn by this style with their own colours.
constexpr const char* kBaseStyle = "Fusion";

QPalette LightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(246, 246, 246));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(240, 240, 240));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    return palette;
}

QPalette DarkPalette() {
    QPalette palette;
    const QColor window(45, 45, 48);
    const QColor text(220, 220, 220);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(100, 160, 230));
    palette.setColor(QPalette::Highlight, QColor(70, 110, 160));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    // Disabled text in the dark look is mid grey, so it stays apart from the light grey enabled
    // text.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    }
    return palette;
}

}  // namespace

// Desktop styles come first, then Light and Dark; the menu keeps this order.
QStringList ApplicationLooks() {
    QStringList looks = QStyleFactory::keys();
    looks << QString::fromLatin1(kLightLook) << QString::fromLatin1(kDarkLook);
    return looks;
}

bool ApplyApplicationLook(const QString& look) {
    const bool light = look == QLatin1String(kLightLook);
    const bool dark = look == QLatin1String(kDarkLook);
    // Light and Dark match only with this exact case, while desktop style names match in any case,
    // so "fusion" is accepted but "dark" is rejected unless the desktop has a style of that name.
    if (!light && !dark && !QStyleFactory::keys().contains(look, Qt::CaseInsensitive)) return false;
    QStyle* style = QStyleFactory::create(light || dark ? QString::fromLatin1(kBaseStyle) : look);
    // If the style cannot be created, nothing has been changed yet and the call reports failure.
    if (!style) return false;
    QApplication::setStyle(style);
    // A desktop style brings its standard palette, which replaces any colours a Light or Dark look
    // set before.
    QApplication::setPalette(light ? LightPalette() : dark ? DarkPalette() : style->standardPalette());
    return true;
}

QString StoredApplicationLook() {
    return QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication))
        .value(QString::fromLatin1(kLookKey))
        .toString();
}

void StoreApplicationLook(const QString& look) {
    QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication))
        .setValue(QString::fromLatin1(kLookKey), look);
}

void FillApplicationLookMenu(QMenu* menu) {
    auto* group = new QActionGroup(menu);
    const QString current = StoredApplicationLook();
    for (const QString& look : ApplicationLooks()) {
        QAction* entry = menu->addAction(look);
        entry->setObjectName(QStringLiteral("look:") + look);
        entry->setCheckable(true);
        // The stored look is matched in any case; when none is stored, no entry starts checked.
        entry->setChecked(look.compare(current, Qt::CaseInsensitive) == 0);
        group->addAction(entry);
        // The action group keeps one entry checked. The look is stored only if applying it worked,
        // and the connection lasts as long as the menu.
        QObject::connect(entry, &QAction::triggered, menu, [look] {
            if (ApplyApplicationLook(look)) StoreApplicationLook(look);
        });
    }
}

}  // namespace app
