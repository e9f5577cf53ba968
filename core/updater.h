#pragma once

// Qt
#include <QObject>

/// The update check against the release service.
class Updater final : public QObject
{
    Q_OBJECT

public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;
};

extern Updater *gUpdater;
