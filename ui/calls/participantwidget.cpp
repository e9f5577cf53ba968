#include "ui/calls/participantwidget.h"

#include "core/base/desktophelpers.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/calls/callwindow.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QVBoxLayout>

ParticipantWidget::ParticipantWidget(QWidget *parent, AstConf::Participant *participant, CallWindow *window)
    : QWidget(parent)
    , m_participant(*participant)
    , m_window(window)
{
    setObjectName(QStringLiteral("ParticipantWidget"));
    // The whole row is white, not only the boxes of its labels.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: white; font-size: 11px;"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(13, 5, 13, 5);
    lblAvatar = new QLabel(this);
    lblAvatar->setObjectName(QStringLiteral("lblAvatar"));
    lblAvatar->setFixedSize(36, 36);
    lblAvatar->setScaledContents(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    texts->addWidget(lblName);
    texts->addWidget(lblStatus);
    lblTalking = new QLabel(this);
    lblTalking->setObjectName(QStringLiteral("lblTalking"));
    statusImage = new QTaveloLabel(this);
    statusImage->setObjectName(QStringLiteral("statusImage"));
    statusImage->setMaximumSize(17, 13);
    statusImage->setScaledContents(true);
    statusImage->setCursor(Qt::PointingHandCursor);
    lblOptions = new QTaveloLabel(this);
    lblOptions->setObjectName(QStringLiteral("lblOptions"));
    lblOptions->setFixedSize(10, 18);
    lblOptions->setPixmap(QPixmap(QStringLiteral(":/images2/options.png")));
    lblOptions->setAlignment(Qt::AlignCenter);
    lblOptions->setCursor(Qt::PointingHandCursor);
    layout->addWidget(lblAvatar);
    layout->addLayout(texts);
    layout->addStretch();
    layout->addWidget(lblTalking);
    layout->addWidget(statusImage);
    layout->addWidget(lblOptions);
    m_menu = new QMenu(this);

    QPixmap avatar;
    if (const User *user = g_pServer ? g_pServer->FindUser(m_participant.number) : nullptr) {
        avatar = QPixmap::fromImage(user->GetAvatar());
        lblName->setText(user->GetName(false));
    } else {
        lblName->setText(m_participant.name.isEmpty() ? m_participant.number : m_participant.name);
    }
    if (avatar.isNull())
        avatar = QPixmap(QStringLiteral(":/images2/default_avatar.png"));
    if (!avatar.isNull())
        addCircleMask(avatar);
    lblAvatar->setPixmap(avatar);

    lblStatus->setStyleSheet(m_participant.status == AstConf::Participant::Failed ? QStringLiteral("color: red;")
                                                                                  : QString());
    m_talkingMovie = new QMovie(QStringLiteral(":/images2/tavelo_volume.gif"), QByteArray(), this);
    lblTalking->setMovie(m_talkingMovie);
    lblTalking->hide();

    switch (m_participant.status) {
    case AstConf::Participant::Calling:
    case AstConf::Participant::Ringing:
    case AstConf::Participant::Connected:
        lblStatus->setText(m_participant.getStatusText());
        statusImage->setPixmap(QPixmap(QStringLiteral(":/images2/reject_gray.png")));
        statusImage->setFixedSize(12, 13);
        break;
    case AstConf::Participant::Failed:
        lblStatus->setText(m_participant.failureText.isEmpty() ? tr("Failed") : m_participant.failureText);
        statusImage->setPixmap(QPixmap(QStringLiteral(":/images2/retry.png")));
        statusImage->setFixedSize(17, 17);
        break;
    case AstConf::Participant::Muted:
        updateSpeakTime(m_participant.speakTime);
        statusImage->setPixmap(QPixmap(QStringLiteral(":/images2/muted_red.png")));
        statusImage->setFixedSize(17, 13);
        break;
    default:
        updateSpeakTime(m_participant.speakTime);
        statusImage->hide();
        break;
    }
    ApplyTooltips();

    connect(statusImage, &QTaveloLabel::clicked, this, &ParticipantWidget::onImageClicked);
    connect(lblOptions, &QTaveloLabel::clicked, this, &ParticipantWidget::onOptionsClicked);
}

ParticipantWidget::~ParticipantWidget() = default;

void ParticipantWidget::ApplyTooltips()
{
    lblTalking->setToolTip(tr("User is currently talking"));
    lblOptions->setToolTip(tr("Options"));
    switch (m_participant.status) {
    case AstConf::Participant::Muted:
        statusImage->setToolTip(tr("Un-Mute"));
        break;
    case AstConf::Participant::Calling:
    case AstConf::Participant::Ringing:
    case AstConf::Participant::Connected:
        statusImage->setToolTip(tr("Cancel"));
        break;
    case AstConf::Participant::Failed:
        statusImage->setToolTip(tr("Retry"));
        break;
    default:
        break;
    }
}

void ParticipantWidget::updateSpeakTime(unsigned seconds)
{
    lblStatus->setText(tr("Speak time: %1")
                           .arg(QString::asprintf("%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                                                  int(seconds % 60))));
}

void ParticipantWidget::setTalking(bool talking, QString uid)
{
    if (uid != m_participant.uid)
        return;
    m_talking = talking;
    const int status = m_participant.status;
    statusImage->setVisible(!talking && status >= 1 && status <= 5);
    lblTalking->setVisible(talking);
    if (talking)
        m_talkingMovie->start();
    else
        m_talkingMovie->stop();
}

bool ParticipantWidget::isTalking() const
{
    return m_talking;
}

void ParticipantWidget::onImageClicked()
{
    switch (m_participant.status) {
    case AstConf::Participant::Calling:
    case AstConf::Participant::Ringing:
    case AstConf::Participant::Connected:
        if (g_pServer)
            g_pServer->cancelAsyncRequest(m_participant.requestId);
        break;
    case AstConf::Participant::Muted:
        mute(false);
        break;
    case AstConf::Participant::Failed:
        if (m_window)
            m_window->invite(m_participant.number);
        break;
    default:
        break;
    }
}

void ParticipantWidget::onOptionsClicked()
{
    m_menu->clear();
    const bool member = m_participant.status == AstConf::Participant::Joined ||
                        m_participant.status == AstConf::Participant::Muted;
    QAction *muteAction = m_menu->addAction(m_participant.status == AstConf::Participant::Muted ? tr("Un-Mute")
                                                                                                : tr("Mute"));
    connect(muteAction, &QAction::triggered, this, &ParticipantWidget::onMute);
    QAction *kickAction = m_menu->addAction(tr("Kick"));
    connect(kickAction, &QAction::triggered, this, &ParticipantWidget::onKick);
    muteAction->setEnabled(member);
    kickAction->setEnabled(member);
    const QPoint below = lblOptions->pos() + QPoint(2, lblOptions->height() + 2);
    m_menu->popup(mapToGlobal(below));
}

void ParticipantWidget::onMute()
{
    mute(m_participant.status != AstConf::Participant::Muted);
}

void ParticipantWidget::mute(bool flag)
{
    Call *call = gPhone && m_window ? gPhone->FindCall(m_window->GetCallId()) : nullptr;
    if (!call) {
        if (m_window)
            m_window->MsgBoxInformation(tr("Call not found."));
        return;
    }
    call->mute(QStringList{m_participant.uid}, flag);
}

void ParticipantWidget::onKick()
{
    Call *call = gPhone && m_window ? gPhone->FindCall(m_window->GetCallId()) : nullptr;
    if (!call) {
        if (m_window)
            m_window->MsgBoxInformation(tr("Call not found."));
        return;
    }
    call->kick(QStringList{m_participant.uid});
}

void ParticipantWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ApplyTooltips();
}
