#include "client/ui/accessibleroles.h"

#include "client/ui/spokennotice.h"

#include <QAccessibleWidget>

namespace parvane::ui {

namespace {

// Asked for each class of a widget, its own first. Only the program's own classes are
// matched, as the widget's own class: Qt's classes have their roles, and a widget being
// destroyed is asked for as a plain QWidget, which is left to Qt.
QAccessibleInterface* roleFor(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QMetaObject* type = object->metaObject();
    if (className != QLatin1String(type->className()) ||
        !className.startsWith(QLatin1String("parvane::")))
        return nullptr;
    if (type == &SpokenNotice::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (type->superClass() == &QWidget::staticMetaObject && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibleRoles() {
    QAccessible::installFactory(&roleFor); // Qt keeps one entry per factory
}

} // namespace parvane::ui
