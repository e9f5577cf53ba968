#pragma once

// Qt
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

/// Adds people to the desktop address book (the vCard folder the contact
/// store reads): one new ".vcf" file per person.
namespace vcardwriter {

/// One telephone number with its vCard TYPE values ("WORK", "FAX,WORK" ...).
using Number = QPair<QString, QString>;

/// The vCard 3.0 text of one person; values are escaped as vCard requires.
QByteArray VCardText(const QString &firstName, const QString &lastName, const QList<Number> &numbers,
                     const QStringList &emails);
/// Writes the person as a new file in the folder (made when missing, for the
/// user alone); false when it could not be written.
bool AddPerson(const QString &folder, const QString &firstName, const QString &lastName,
               const QList<Number> &numbers, const QStringList &emails);

} // namespace vcardwriter
