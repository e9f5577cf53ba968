#pragma once

// Qt
#include <QMultiHash>
#include <QString>
#include <QStringList>

/// One entry of the contact store: display name, numbers by label (a label
/// may carry several numbers) and e-mail addresses.
struct Contact final {
    QString name;
    QMultiHash<QString, QString> numbers;
    QStringList emails;
};
