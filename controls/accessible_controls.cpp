// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/accessible_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>
#include <QWidget>

#include "controls/accessible_checkbox.h"
#include "controls/accessible_progress_bar.h"
#include "controls/accessible_shadow_label.h"
#include "controls/caption_progress_bar.h"
#include "controls/mouse_only_checkbox.h"
#include "controls/shadow_label.h"

namespace vellumark {
namespace {

template <typename Widget>
bool Names(const QString& class_name) {
    return class_name == QLatin1StringView(Widget::staticMetaObject.className());
}

// Qt asks with each class name of the object in turn, from the most derived one up.
QAccessibleInterface* AccessibleControlFor(const QString& class_name, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (Names<MouseOnlyCheckBox>(class_name))
        return new AccessibleCheckBox(static_cast<MouseOnlyCheckBox*>(widget));
    if (Names<CaptionProgressBar>(class_name))
        return new AccessibleProgressBar(static_cast<CaptionProgressBar*>(widget));
    if (Names<ShadowLabel>(class_name))
        return new AccessibleShadowLabel(static_cast<ShadowLabel*>(widget));
    // Qt describes a plain QWidget as a client area even when it is a top-level window, which
    // readers then do not announce as a window when it is activated.
    if (Names<QWidget>(class_name) && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
    // Qt keeps each factory once however often it is installed.
    QAccessible::installFactory(&AccessibleControlFor);
}

}  // namespace vellumark
