#pragma once

// Qt
#include <QWidget>

/// The remote-DTMF banner window.
class DTMFRemoteInput final : public QWidget
{
    Q_OBJECT

public:
    explicit DTMFRemoteInput(QWidget *parent = nullptr);
    ~DTMFRemoteInput() override;
};

extern DTMFRemoteInput *g_pDTMFRemoteInput;
