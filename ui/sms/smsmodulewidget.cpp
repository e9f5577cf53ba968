#include "ui/sms/smsmodulewidget.h"

SmsModuleWidget *g_pSmsModuleWidget = nullptr;

SmsModuleWidget::SmsModuleWidget(QWidget *parent)
    : QWidget(parent)
{
    g_pSmsModuleWidget = this;
}

SmsModuleWidget::~SmsModuleWidget() = default;
