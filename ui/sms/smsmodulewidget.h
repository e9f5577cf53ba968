#pragma once

// Qt
#include <QWidget>

/// The SMS window.
class SmsModuleWidget final : public QWidget
{
    Q_OBJECT

public:
    explicit SmsModuleWidget(QWidget *parent = nullptr);
    ~SmsModuleWidget() override;
};

extern SmsModuleWidget *g_pSmsModuleWidget;
