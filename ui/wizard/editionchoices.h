#pragma once

// Qt
#include <QList>
#include <QString>

class QComboBox;

/// The role choosers' list: the roles in the fixed order standard user,
/// agent, supervisor, receptionist, each entry carrying its role value as
/// item data (Qt::UserRole).
namespace EditionChoices {

/// Refills the combo with the granted roles (values 1, 2, 3, 4 and 6; 1 and 6
/// both stand for the standard user, whose entry carries 6 when both are
/// granted); the first entry becomes current.
void Fill(QComboBox *combo, const QList<int> &granted);
/// The same list with every role (the standard user as 6).
void FillAll(QComboBox *combo);
/// The display name of a role: the standard user's for every value but 2, 3 and 4.
QString Name(int role);
/// The entry whose item data is the role, or -1.
int IndexOf(const QComboBox *combo, int role);

} // namespace EditionChoices
