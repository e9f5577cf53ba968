#include "ui/calls/dtmfremoteinput.h"

#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "ui/common/modulewindowmanager.h"

// Qt
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DTMFRemoteInput *g_pDTMFRemoteInput = nullptr;

DTMFRemoteInput::DTMFRemoteInput(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    g_pDTMFRemoteInput = this;
    setObjectName(QStringLiteral("DTMFRemoteInput"));
    setFixedSize(385, 195);
    setWindowTitle(QString::fromLatin1(tavelo::kDisplayName));
    setStyleSheet(QStringLiteral("QWidget{font-family: %1; color: black; background-color:white;}")
                      .arg(QStringLiteral("Helvetica Neue")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("widgetTop"));
    top->setFixedHeight(39);
    top->setStyleSheet(QStringLiteral("background-color: #be1e2d;"));
    auto *topLayout = new QHBoxLayout(top);
    auto *title = new QLabel(tr("Remote DTMF"), top);
    title->setObjectName(QStringLiteral("lblRemoteDTMF"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 15px; background-color: #be1e2d;"));
    topLayout->addWidget(title);
    layout->addWidget(top);

    lblRemoteInput = new QLabel(this);
    lblRemoteInput->setObjectName(QStringLiteral("lblRemoteInput"));
    lblRemoteInput->setTextFormat(Qt::RichText);
    lblRemoteInput->setWordWrap(true);
    layout->addWidget(lblRemoteInput, 1);

    btnRemoteInput = new QPushButton(tr("STOP Remote DTMF"), this);
    btnRemoteInput->setObjectName(QStringLiteral("btnRemoteInput"));
    btnRemoteInput->setFixedSize(140, 30);
    btnRemoteInput->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-size: 13px; background-color: #be1e2d; border-radius: 4px; }"));
    layout->addWidget(btnRemoteInput, 0, Qt::AlignHCenter);
    connect(btnRemoteInput, &QPushButton::clicked, this, &DTMFRemoteInput::onStopDTMFClicked);

    if (gPhone)
        connect(gPhone, &Phone::callEnded, this, [this](const QString &astUid) { OnCallEnded(astUid); });
}

DTMFRemoteInput::~DTMFRemoteInput()
{
    if (g_pDTMFRemoteInput == this)
        g_pDTMFRemoteInput = nullptr;
}

void DTMFRemoteInput::ConnectSignals()
{
    if (g_pServer)
        connect(g_pServer, &Server::remoteDtmfReceived, this, &DTMFRemoteInput::OnRemoteDtmfReceived,
                Qt::UniqueConnection);
}

void DTMFRemoteInput::startRemoteDTMFInput(const QString &callId, const QString &party)
{
    m_callId = callId;
    // The party's name comes from the caller: it is shown as text, never as markup.
    lblRemoteInput->setText(
        tr("<html></head><body><p style='text-align: center;'>Remote DTMF input is turned ON for call with "
           "<b>%1</b>. Place your cursor on the appropriate field where you want remote DTMF to be "
           "entered.</p></body></html>")
            .arg(party.toHtmlEscaped()));
    show();
}

void DTMFRemoteInput::stopRemoteDTMFInput()
{
    m_callId.clear();
    hide();
    if (gModuleWindowManager)
        gModuleWindowManager->RefreshCallWindowRemoteDTMF(nullptr);
}

QString DTMFRemoteInput::MessageText() const
{
    return lblRemoteInput->text();
}

void DTMFRemoteInput::onStopDTMFClicked()
{
    stopRemoteDTMFInput();
}

void DTMFRemoteInput::closeEvent(QCloseEvent *event)
{
    stopRemoteDTMFInput();
    event->accept();
}

void DTMFRemoteInput::OnRemoteDtmfReceived(const QString &callUid, const QString &digit)
{
    if (!m_callId.isEmpty() && callUid == m_callId)
        processKeyEvent(digit);
}

void DTMFRemoteInput::OnCallEnded(const QString &astUid)
{
    if (!m_callId.isEmpty() && astUid == m_callId)
        stopRemoteDTMFInput();
}
