#pragma once

// What the tests of the preference pages share: a page's controls by their
// object names, stored keys, the rows of lists and trees, and the sound
// system of a test's softphone. Header-only.

#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QComboBox>
#include <QFile>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace pagetest {

/// A control of the page by its object name (a warning names a missing one).
template <typename T>
T *Child(QWidget *page, const char *name)
{
    T *child = page->findChild<T *>(QLatin1String(name));
    if (!child)
        qWarning("no %s", name);
    return child;
}

inline QVariant Stored(const char *key)
{
    return GetSettingsValue(QLatin1String(key));
}

/// The object names of the tabs, in order.
inline QStringList TabNames(QTabWidget *tabs)
{
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->widget(i)->objectName();
    return names;
}

inline QStringList Items(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

/// Each top-level row's first columns, joined by "|".
inline QStringList Rows(QTreeWidget *tree, int columns)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << tree->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

/// The enabled audio codecs of the stack, "name priority", in its order.
inline QStringList EnabledCodecs(SipStack *stack)
{
    QStringList enabled;
    for (const auto &codec : stack->AudioCodecs()) {
        if (codec.second > 0)
            enabled << QStringLiteral("%1 %2").arg(codec.first.section(QLatin1Char('/'), 0, 0)).arg(codec.second);
    }
    return enabled;
}

/// ALSA's default device as a null device that captures and plays, for the
/// softphone of the test's own HOME: the stack lists a device of each kind
/// and no sound card is touched.
inline bool UseNullSoundDevice()
{
    QFile asoundrc(testkit::TestEnvironment::home() + QStringLiteral("/.asoundrc"));
    if (!asoundrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return asoundrc.write("pcm.!default {\n    type null\n}\n") > 0;
}

} // namespace pagetest
