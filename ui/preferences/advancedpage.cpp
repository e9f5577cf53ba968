/*
 * Builds the Advanced page and loads its two values at the end of the constructor. Edits stay in
 * the widgets until SaveProxy or SavePolycomPort is called; the two are independent, so either can
 * run without the other.
 */
#include "ui/preferences/advancedpage.h"

#include "core/base/settings.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkProxyFactory>
#include <QSpinBox>
#include <QVBoxLayout>

AdvancedPage::AdvancedPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_Advanced"));
    auto *layout = new QVBoxLayout(this);
    auto *polycom = new QGroupBox(tr("Polycom"), this);
    polycom->setObjectName(QStringLiteral("groupBox_5"));
    auto *polycomLayout = new QHBoxLayout(polycom);
    auto *portLabel = new QLabel(tr("Polycom listening port:"), polycom);
    portLabel->setObjectName(QStringLiteral("label"));
    auto *portRow = new QWidget(polycom);
    portRow->setObjectName(QStringLiteral("widgetPolycomPort"));
    auto *portLayout = new QHBoxLayout(portRow);
    portLayout->setContentsMargins(0, 0, 0, 0);
    m_polycomPort = new QSpinBox(portRow);
    m_polycomPort->setObjectName(QStringLiteral("spinBoxPolycomPort"));
    // Must come before the stored port is set, because the box clamps to its range: a stored 80
    // shows as 1000 and 70000 as 65535. A later save writes the clamped number.
    m_polycomPort->setRange(1000, 65535);
    m_polycomPort->setFixedWidth(90);
    m_polycomPort->setAttribute(Qt::WA_MacShowFocusRect, false);
    portLayout->addWidget(m_polycomPort);
    polycomLayout->addWidget(portLabel);
    polycomLayout->addWidget(portRow);
    polycomLayout->addStretch(1);
    layout->addWidget(polycom);

    // The renderer choice has no meaning here: its group stays hidden.
    auto *openGL = new QGroupBox(tr("OpenGL settings"), this);
    openGL->setObjectName(QStringLiteral("groupOpenGL"));
    openGL->hide();
    layout->addWidget(openGL);

    m_systemProxy = new QCheckBox(tr("Use Proxy settings from the Operating System"), this);
    m_systemProxy->setObjectName(QStringLiteral("chkUseOSProxySettings"));
    layout->addWidget(m_systemProxy);
    layout->addStretch(1);

    m_polycomPort->setValue(GetSettingsValue(QStringLiteral("polycom_port"), 10983).toInt());
    // With no stored choice, the box shows what Qt is using at the moment.
    m_systemProxy->setChecked(
        GetSettingsValue(QStringLiteral("use_os_proxy_settings"), QNetworkProxyFactory::usesSystemConfiguration())
            .toBool());
}

AdvancedPage::~AdvancedPage() = default;

void AdvancedPage::SaveProxy()
{
    const bool system = m_systemProxy->isChecked();
    // Stored even when nothing changed, so after the first save the setting decides the box's
    // state, not Qt's current one.
    SetSettingsValue(QStringLiteral("use_os_proxy_settings"), system);
    // The switch applies to the whole application, so it is touched only when the choice differs
    // from the state in force.
    if (system != QNetworkProxyFactory::usesSystemConfiguration())
        QNetworkProxyFactory::setUseSystemConfiguration(system);
}

void AdvancedPage::SavePolycomPort()
{
    SetSettingsValue(QStringLiteral("polycom_port"), m_polycomPort->value());
}
