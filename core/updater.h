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

    /// Asks the release service for a newer version; with manual the check
    /// always runs and reports every outcome.
    void checkForUpdates(bool manual);
    /// How many checks were asked for so far.
    int CheckCount() const { return m_checkCount; }

private:
    int m_checkCount = 0;
};

extern Updater *gUpdater;
