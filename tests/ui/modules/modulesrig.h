#pragma once

// What the module-window tests share: the call-window rig (the program's
// objects logged in as alice, 101, to the PBX simulator), drops as the people
// lists make them, and small readers of a list of row widgets.

#include "tests/ui/calls/callwindowrig.h"

// Qt
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTest>

// std
#include <memory>

namespace modulestest {

/// Drops the items ("kind | id", joined by " || ") on a widget; whether the drop was accepted.
inline bool Drop(QWidget *target, const QString &items)
{
    QMimeData mime;
    mime.setText(items);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

/// Frees the drag manager that drop events leave behind in the application
/// (the test kit counts what is left alive at the end).
inline void FreeDragManager()
{
    const QObjectList children = QCoreApplication::instance()->children();
    for (QObject *child : children) {
        if (child->inherits("QDragManager"))
            delete child;
    }
}

/// The text of the named label of each row widget of a list, in row order.
inline QStringList RowTexts(const QListWidget *list, const char *label)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        const QWidget *row = list->itemWidget(list->item(i));
        const auto *text = row ? row->findChild<QLabel *>(QLatin1String(label)) : nullptr;
        texts << (text ? text->text() : QStringLiteral("<none>"));
    }
    return texts;
}

/// The requests with this action the simulator received from position `from` on, as maps.
inline QList<QVariantMap> RequestMaps(testkit::PbxSimulator &sim, const QString &action, int from = 0)
{
    QList<QVariantMap> maps;
    for (const QVariant &request : callwindowtest::Requests(sim, action, from))
        maps << request.toMap();
    return maps;
}

} // namespace modulestest
