#pragma once

// Finding the widgets of a page or dialog by their object names.
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace apptest {

// The child of `parent` named `name`; a test failure when there is none.
template <typename Widget>
Widget* Control(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

}  // namespace apptest
