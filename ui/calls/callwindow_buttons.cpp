// The call window's buttons: their states and actions, parking, the device switch, the volume and the keypad.

#include "ui/calls/callwindow.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "ui/calls/keypadwidget.h"
#include "ui/calls/videodialog.h"
#include "ui/common/qtavelolabel.h"
#include "ui/modules/parkingdialog.h"

// Qt
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace {

// Wait between cancelling an attended transfer and hanging up the call, used by the m_endCall
// branch of OnButtonClicked(). QTimer takes milliseconds, so 1000 is one second.
constexpr int kEndCallHangupDelayMs = 1000;

} // namespace

// Derives the buttons from m_actions, m_agentMode and m_agentInfo, so updateCall() has to fill
// these before it calls here. Later blocks overwrite what earlier ones set: the agent block has
// the last word on the texts of BtnHangup and BtnVoicemail. The "action" properties written here
// are what OnButtonClicked() reads back, so text and property must change together.
void CallWindow::UpdateButtons()
{
    // Only the un-mute state paints the text red. Without this reset the colour would stay on
    // after the microphone is open again.
    BtnAnswer->setStyleSheet(QString());
    if (m_actions.contains(Call::Answer)) {
        BtnAnswer->setEnabled(true);
        BtnAnswer->setText(tr("ANSWER"));
        BtnAnswer->setProperty("action", int(Call::Answer));
    } else if (m_actions.contains(Call::Mute)) {
        BtnAnswer->setEnabled(true);
        BtnAnswer->setText(tr("MUTE"));
        BtnAnswer->setProperty("action", int(Call::Mute));
    } else if (m_actions.contains(Call::Unmute)) {
        BtnAnswer->setEnabled(true);
        BtnAnswer->setText(tr("UN-MUTE"));
        BtnAnswer->setProperty("action", int(Call::Unmute));
        BtnAnswer->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        // The old text and "action" stay in place here. That does no harm to clicks, because a
        // disabled button sends none.
        BtnAnswer->setEnabled(false);
    }

    const Call *call = FindCall();
    const bool atxfer = call && call->atxferInProgress;
    // m_attendedTransferMode records which button layout is in place, so widgets are moved only
    // when the call enters or leaves an attended transfer. While nothing changes and no transfer
    // runs, only the text switches between reject and hang up. A missing call counts as no
    // transfer.
    if (atxfer == m_attendedTransferMode) {
        if (!atxfer)
            BtnHangup->setText(m_actions.contains(Call::Reject) ? tr("REJECT") : tr("HANGUP"));
    } else if (atxfer) {
        m_attendedTransferMode = true;
        buttonsLayout->removeWidget(BtnTransfer);
        BtnTransfer->hide();
        buttonsLayout->removeWidget(BtnHangup);
        // Row 1, column 1, spanning one row and two columns: the hang-up button takes over the
        // cell of the transfer button, which therefore leaves the layout and is hidden first. The
        // branch below restores the two single cells.
        buttonsLayout->addWidget(BtnHangup, 1, 1, 1, 2);
        BtnHangup->setText(tr("END CALL / ATXFER"));
    } else {
        m_attendedTransferMode = false;
        buttonsLayout->removeWidget(BtnHangup);
        buttonsLayout->addWidget(BtnHangup, 1, 1);
        buttonsLayout->addWidget(BtnTransfer, 1, 2);
        BtnHangup->setText(tr("HANGUP"));
        BtnTransfer->show();
    }

    if (m_agentMode && !m_agentInfo.onCall) {
        BtnTransfer->setEnabled(false);
        // An agent without a conversation has nothing to transfer or park, but in agent mode this
        // button pauses the agent, so it is enabled whatever m_actions holds.
        BtnVoicemail->setEnabled(true);
        BtnPark->setEnabled(false);
    } else {
        const bool transferAllowed = m_actions.contains(Call::Transfer) && !m_attendedTransferMode;
        BtnTransfer->setEnabled(transferAllowed);
        BtnVoicemail->setEnabled(transferAllowed);
        BtnPark->setEnabled(m_actions.contains(Call::Park) && !m_attendedTransferMode);
    }
    lblTransfer->hide();

    BtnSwitchDevice->setEnabled(!m_attendedTransferMode && m_actions.contains(Call::SwitchDevice));

    if (m_actions.contains(Call::Hold)) {
        BtnHold->setText(tr("HOLD"));
        BtnHold->setEnabled(true);
        BtnHold->setProperty("action", int(Call::Hold));
    } else if (m_actions.contains(Call::Resume)) {
        BtnHold->setText(tr("RESUME"));
        BtnHold->setEnabled(true);
        BtnHold->setProperty("action", int(Call::Resume));
        // onTimer() reads this flag to paint the status red. updateCall() clears it at each
        // refresh, so it has to be set again for as long as the call can be resumed.
        m_statusHighlight = true;
    } else {
        BtnHold->setText(tr("HOLD"));
        BtnHold->setEnabled(false);
    }

    if (m_actions.contains(Call::AnswerVideo)) {
        // Changes the text set by the first block but not the "action" property, so a click still
        // answers with audio, while BtnVideo answers with video.
        BtnAnswer->setText(tr("AUDIO"));
        BtnVideo->show();
    } else {
        if (!BtnVideo->isHidden())
            BtnVideo->hide();
        // Needed for the case in which the first block only disabled the button and left its text:
        // an "AUDIO" from an earlier refresh would otherwise remain.
        if (BtnAnswer->text() == tr("AUDIO"))
            BtnAnswer->setText(tr("ANSWER"));
    }

    // The dynamic agent's own call: log-off and pause.
    if (m_agentMode) {
        if (m_attendedTransferMode)
            BtnHangup->setText(tr("END CALL / AtXfer"));
        else
            BtnHangup->setText(m_agentInfo.onCall ? tr("HANGUP") : tr("LOGOFF"));
        const Agent *agent = OwnDynamicAgent();
        BtnVoicemail->setText(agent && agent->paused ? tr("UNPAUSE") : tr("PAUSE"));
        // Comes after the enabling above, because a pause feature switched off on the server
        // overrides both results.
        if (g_pServer && g_pServer->isFeatureDisabled(Server::FeatureAgentPause))
            BtnVoicemail->setEnabled(false);
    } else {
        BtnVoicemail->setText(tr("VOICEMAIL"));
    }
}

// Describes the device that carries the call. Device 0 is tested first, so ownDeviceLeg matters
// only for the other devices, where it separates callback from desk phone. The call must not be
// null. Whether the button can be pressed is decided in UpdateButtons().
void CallWindow::UpdateSwitchDevice(const Call *call)
{
    QString device;
    QString colour;
    QString tooltip;
    if (call->getDevice() == 0) {
        device = tr("SOFTPHONE");
        tooltip = tr("You are currently talking on the softphone. Click here to switch device.");
    } else if (call->ownDeviceLeg) {
        device = tr("CALLBACK");
        colour = QStringLiteral("color: red;");
        tooltip = tr("You are currently talking using callback. Click here to switch device.");
    } else {
        device = tr("DESKPHONE");
        tooltip = tr("You are currently talking on the deskphone. Click here to switch device.");
    }
    QString text = QStringLiteral("<html><head/><body><p><span style=\" font-size:10px; %COLOR%\">%DEVICE% "
                                  "</span><img src=\":/images2/switch phone.png\"/></p></body></html>");
    // An empty colour just removes the placeholder and leaves the font size as the whole style;
    // for callback the style becomes "font-size:10px; color: red;".
    text.replace(QLatin1String("%COLOR%"), colour);
    text.replace(QLatin1String("%DEVICE%"), device);
    BtnSwitchDevice->setText(text);
    BtnSwitchDevice->setToolTip(tooltip);
}

// pos() is relative to the button's parent, so the point is mapped through the parent and not
// through the button. A button at (100, 40) with height 30 gives (102, 72) in the parent. popup()
// returns at once, so the choice arrives later through the signal of the menu's action.
void CallWindow::PopupBelow(QMenu *menu, QWidget *button)
{
    const QPoint below = button->pos() + QPoint(2, button->height() + 2);
    const QPoint global = button->parentWidget() ? button->parentWidget()->mapToGlobal(below) : below;
    menu->popup(global);
}

// One slot serves the buttons, the clickable labels and several menu entries, told apart by
// sender(); it therefore works only when run by a signal. A button that opens a menu ends its pass
// here, and the chosen entry starts a new one, with the call looked up afresh.
void CallWindow::OnButtonClicked()
{
    QObject *source = sender();
    Call *call = FindCall();
    if (!call) {
        MsgBoxError(tr("Internal error: call not found."));
        return;
    }

    if (source == BtnAnswer) {
        const int action = BtnAnswer->property("action").toInt();
        // The property holds what the button meant at the last refresh: Mute passes true, Unmute
        // passes false. For Answer, the menu is offered only if both the softphone and the Polycom
        // can take the call; otherwise answer() gets no choice of device.
        if (action != Call::Answer) {
            gPhone->muteMicrophone(action == Call::Mute, false);
        } else if (m_actions.contains(Call::AnswerOnSoftphone) && m_actions.contains(Call::AnswerOnPolycom)) {
            PopupBelow(m_answerMenu, BtnAnswer);
        } else {
            call->answer(false);
        }
    } else if (source == m_answerOnSoftphone) {
        call->answerOnSoftphone();
    } else if (source == m_answerOnPolycom) {
        call->answerOnPolycom();
    } else if (source == BtnVideo) {
        if (Softphone::VideoAvailable()) {
            if (g_pVideoDialog)
                g_pVideoDialog->show();
            call->answer(true);
        } else {
            MsgBoxError(tr("Video call can't be established. SDL error: %1. Please try audio call.")
                            .arg(Softphone::m_SDLError));
        }
    } else if (source == BtnHangup) {
        // During an attended transfer a plain hang-up would not say what becomes of the transfer,
        // so a menu opens instead. The m_endCall, m_cancelAtxfer and m_completeAtxfer branches
        // below carry out the possible answers.
        if (m_attendedTransferMode)
            PopupBelow(m_atxferMenu, BtnHangup);
        else
            call->hangup();
    } else if (source == BtnTransfer) {
        transfer();
    } else if (source == BtnVoicemail && m_agentMode) {
        // This test has to stand before the plain BtnVoicemail test, since the same button pauses
        // the agent in agent mode.
        PauseAgentRequested(BtnVoicemail);
    } else if (source == BtnVoicemail) {
        const QString code = g_pServer ? g_pServer->GetAccessCode(QStringLiteral("cmd_vm_transfer")) : QString();
        // The target is the access code followed directly by the user's own name: code "*5" and
        // user "205" would give "*5205". The transfer is unsupervised.
        call->transfer(code + (g_pServer ? g_pServer->GetUsername(false) : QString()), false);
    } else if (source == BtnPark) {
        Park(call);
    } else if (source == BtnHold) {
        if (BtnHold->property("action").toInt() == Call::Hold)
            call->hold();
        else
            call->resume();
    } else if (source == BtnSwitchDevice) {
        switchDevice();
    } else if (source == lblStartRec) {
        // State 0 means no recording, so the argument is true and recording starts. For a running
        // or paused recording it is false, which stops it.
        call->startRecording(call->getRecordState() == 0);
    } else if (source == lblPauseRec) {
        const int state = call->getRecordState();
        if (state == 0)
            MsgBoxInformation(tr("This call is not being recorded."));
        else
            call->pauseRecording(state == 1);
    } else if (source == m_endCall) {
        call->cancelAtxfer();
        QPointer<Call> guarded(call);
        // The call can disappear during the delay. Passing it as the timer's context drops the
        // timer with it, and the QPointer is checked once more before the hang-up.
        QTimer::singleShot(kEndCallHangupDelayMs, call, [guarded] {
            if (guarded)
                guarded->hangup();
        });
    } else if (source == m_cancelAtxfer) {
        call->cancelAtxfer();
    } else if (source == m_completeAtxfer) {
        call->completeAtxfer();
    } else if (source == lblVolume || source == lblHideVolume) {
        widgetVolume->setVisible(widgetVolume->isHidden());
        lblVolume->setToolTip(!widgetVolume->isHidden() ? tr("Hide volume controls") : tr("Adjust volume"));
    }
}

// Both ends of the range count, hence the + 1: slots 701 to 720 with 3 occupied give 720 - 701 + 1
// - 3 = 17. The bounds are cast before the subtraction so that it is done in signed numbers.
int CallWindow::FreeSlots(uint first, uint last, int occupied)
{
    return int(last) - int(first) + 1 - occupied;
}

int CallWindow::OccupiedSlots(const ParkingLot &lot)
{
    // A lot that is absent from the counts reads as 0 occupied, and so does every lot while there
    // is no parking dialog.
    return g_pParkingDialog ? int(g_pParkingDialog->GetOccupiedLotsCount().value(lot.ext)) : 0;
}

QString CallWindow::ParkingLotText(const ParkingLot &lot, int lotIndex)
{
    Q_UNUSED(lotIndex)
    return tr("%1 (ext: %2, free slots: %3)")
        .arg(lot.name, lot.ext)
        .arg(FreeSlots(lot.start, lot.end, OccupiedSlots(lot)));
}

// With no lot or a single one the call is parked at once under an empty lot name. With more, a
// menu is built and OnParkingLotClicked() finishes the job. More than one lot also proves that
// g_pServer is set, so it is used below without a test.
void CallWindow::Park(Call *call)
{
    const QList<ParkingLot> lots = g_pServer ? g_pServer->GetParkingLots() : QList<ParkingLot>();
    if (lots.size() <= 1) {
        call->park(QString());
        return;
    }
    // 2-3.
    m_parkingMenu->clear();
    const QString prefix = g_pServer->IsTenantMode()
                               ? QStringLiteral("parkinglot_t%1_").arg(g_pServer->GetTenantCode())
                               : QStringLiteral("parkinglot_");
    for (int i = 0; i < lots.size(); ++i) {
        QAction *item = m_parkingMenu->addAction(ParkingLotText(lots.at(i), i));
        // The first lot keeps the empty name, the same value as in the single-lot case. A later
        // lot with extension 750 becomes "parkinglot_750", or "parkinglot_t12_750" in tenant mode
        // with tenant code 12.
        item->setProperty("parkinglot", i == 0 ? QString() : prefix + lots.at(i).ext);
        connect(item, &QAction::triggered, this, &CallWindow::OnParkingLotClicked);
    }
    PopupBelow(m_parkingMenu, BtnPark);
}

// The menu does not block, so the call may have ended since Park() opened it. It is therefore
// looked up again, and a choice without a call is dropped silently.
void CallWindow::OnParkingLotClicked()
{
    const QObject *item = sender();
    Call *call = FindCall();
    if (!call || !item)
        return;
    call->park(item->property("parkinglot").toString());
}

// Updates the free-slot counts while the menu is open. Texts are changed in place, so the entries
// keep their lot names and connections.
void CallWindow::RefreshParkingLotsPopup()
{
    if (isVisible() && g_bLeastFormsRecord)
        ++m_parkingRefreshCount;
    const QList<ParkingLot> lots = g_pServer ? g_pServer->GetParkingLots() : QList<ParkingLot>();
    const QList<QAction *> items = m_parkingMenu->actions();
    // Entries and lots are matched by index alone. If their numbers differ, the texts could land
    // on the wrong lots, so the menu is left as it is.
    if (!m_parkingMenu->isVisible() || items.size() != lots.size())
        return;
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setText(ParkingLotText(lots.at(i), i));
}

void CallWindow::switchDevice()
{
    Call *call = FindCall();
    if (!call) {
        MsgBoxError(tr("Call not found."));
        return;
    }
    call->switchDevice();
}

// Applies a slider to the running stack and saves it. The stack takes a fraction, so 75 on the
// slider becomes 0.75, while the setting stores 75. The value is saved even when there is no
// stack.
void CallWindow::OnVolumeSliderChanged()
{
    const QObject *slider = sender();
    SipStack *stack = gSoftphone ? gSoftphone->Stack() : nullptr;
    if (slider == volumeSliderSpeaker) {
        if (stack)
            stack->SetSpeakerLevel(volumeSliderSpeaker->value() / 100.0);
        SetSettingsValue(QStringLiteral("tx_level2"), volumeSliderSpeaker->value());
    } else if (slider == volumeSliderMic) {
        // While the microphone is muted its level in the stack is left alone, and the new position
        // only goes into the settings.
        if (stack && !gSoftphone->IsMuted())
            stack->SetMicLevel(volumeSliderMic->value() / 100.0);
        SetSettingsValue(QStringLiteral("rx_level2"), volumeSliderMic->value());
    }
}

void CallWindow::OnShowHideKeypadClicked()
{
    // isHidden, not isVisible: the window itself may not be shown yet.
    keypad->setVisible(keypad->isHidden());
    if (!keypad->isHidden()) {
        lblShowKeypad->setToolTip(tr("Hide keypad"));
        lblShowKeypad->setIcon(QIcon(QStringLiteral(":/images2/dialpad-up.png")));
    } else {
        lblShowKeypad->setToolTip(tr("Show keypad"));
        lblShowKeypad->setIcon(QIcon(QStringLiteral(":/images2/dialpad.png")));
    }
    // The keypad changes the height the window needs; updateCall() ends by adjusting the size and
    // placing the call windows again.
    updateCall();
}

void CallWindow::OnKeypadClicked(QString text)
{
    Call *call = FindCall();
    if (!call) {
        MsgBoxInformation(tr("Call not found."));
        return;
    }
    call->sendDTMF(text);
    keypad->updateDTMFLabel(text);
}
