#pragma once

// Qt
#include <QObject>

/// The SMS core: PBX SMS events, acknowledgements and local history.
class SMS final : public QObject
{
    Q_OBJECT

public:
    explicit SMS(QObject *parent = nullptr);
    ~SMS() override;
};

extern SMS *g_pSMS;
