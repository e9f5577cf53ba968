/*
 * Turns a list of granted role values into combo entries that hold the role as item data, so
 * callers find and read roles by value and not by texts, which follow the language. FillAll is
 * Fill with a constant list.
 */
#include "ui/wizard/editionchoices.h"

#include "core/base/globals.h"

// Qt
#include <QComboBox>
#include <QCoreApplication>

namespace EditionChoices {

namespace {

QString callCenterName(int role)
{
    return QCoreApplication::translate("EditionChoices", "%1 (call center)").arg(GetEditionName(role));
}

} // namespace

void Fill(QComboBox *combo, const QList<int> &granted)
{
    combo->clear();
    // One entry serves both values: {1} gives an entry carrying 1, {1, 6} one carrying 6. IndexOf
    // for 6 in a list filled from {1} therefore returns -1, and callers need a fallback.
    if (granted.contains(EditionOffice) || granted.contains(1))
        combo->addItem(Name(EditionOffice), granted.contains(EditionOffice) ? int(EditionOffice) : 1);
    if (granted.contains(EditionAgent))
        combo->addItem(callCenterName(EditionAgent), int(EditionAgent));
    if (granted.contains(EditionSupervisor))
        combo->addItem(callCenterName(EditionSupervisor), int(EditionSupervisor));
    if (granted.contains(EditionReceptionist))
        combo->addItem(GetEditionName(EditionReceptionist), int(EditionReceptionist));
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

void FillAll(QComboBox *combo)
{
    Fill(combo, {EditionOffice, EditionAgent, EditionSupervisor, EditionReceptionist});
}

QString Name(int role)
{
    switch (role) {
    case EditionAgent:
    case EditionReceptionist:
    case EditionSupervisor: return GetEditionName(role);
    default: return GetEditionName(EditionOffice);
    }
}

int IndexOf(const QComboBox *combo, int role)
{
    return combo->findData(role, Qt::UserRole);
}

} // namespace EditionChoices
