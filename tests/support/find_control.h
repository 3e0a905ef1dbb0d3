// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace vellumark::testing_support {

// The control named `name` (its object name) among the children of `window`. A missing one
// stops the test program at once: every later step of the test would crash on it.
template <typename T>
T* Control(const QObject* window, const char* name) {
    T* control = window->findChild<T*>(QString::fromUtf8(name));
    if (!control) qFatal("no control %s", name);
    return control;
}

}  // namespace vellumark::testing_support
