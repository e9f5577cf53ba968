#pragma once

// Qt
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

/// A contact as the Google client reads or creates it.
struct GoogleContact final {
    /// A telephone number: Google's formatted type when read, the type sent when creating.
    struct Phone final {
        QString type;
        QString number;
    };

    /// Display name, possibly followed by " (organisation)".
    QString name;
    QStringList emails;
    QList<Phone> phones;
};

Q_DECLARE_METATYPE(GoogleContact)
Q_DECLARE_METATYPE(QList<GoogleContact>)
