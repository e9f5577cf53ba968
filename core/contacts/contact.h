#pragma once

// Qt
#include <QMultiMap>
#include <QString>
#include <QStringList>

/// One contact of the store: every row of "contacts.db" with the same name.
/// Created and owned by the contact store.
struct Contact final {
    QString name;
    /// The first number as "label: number" (plus " ..." when there are more),
    /// or "No phone numbers".
    QString summary;
    /// Label to number, as stored; a label may carry several numbers.
    QMultiMap<QString, QString> numbers;
    /// Addresses without repeats, in the order first met.
    QStringList emails;
    /// The entries of numbers whose label holds "fax" in any case.
    QMultiMap<QString, QString> faxNumbers;
    QString crmWebPage;
    QString crmCompany;
    QString crmContactType;
    QString crmId;
    bool isGoogle = false;
    bool isCRM = false;
    bool isFavorite = false;

    /// Adds the pair unless the number is already held (exact comparison);
    /// fax labels also go into faxNumbers.
    void AddNumber(const QString &label, const QString &number);
};
