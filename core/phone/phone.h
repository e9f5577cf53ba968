#pragma once

// Qt
#include <QObject>

/// The phone: every call of the user, the phone devices and the dial entry point.
class Phone final : public QObject
{
    Q_OBJECT

public:
    explicit Phone(QObject *parent = nullptr);
    ~Phone() override;
};

extern Phone *gPhone;
