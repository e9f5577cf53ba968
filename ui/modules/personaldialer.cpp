// The personal dialer's window and its dialing cycle: the states, the
// buttons, the dial of the next number, the countdown, the failure panel,
// and the resume at log-in. The call list itself is in personaldialer_list.cpp.

#include "ui/modules/personaldialer.h"

#include "core/base/appdatabase.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/settings.h"
#include "ui/common/moduletitlestrip.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

PersonalDialer *g_pPersonalDialer = nullptr;

namespace {

const char kGreen[] = "#61B729";
const char kBlue[] = "#1588c9";
const char kOrange[] = "#fbb03b";
const char kRed[] = "#ff0000";
const char kDarkGrey[] = "#333333";

const char kModuleActive[] = ":/images3/personal_dialer_module_active.svg";
const char kModulePaused[] = ":/images3/personal_dialer_module_paused.svg";
const char kModuleIdle[] = ":/images3/personal_dialer_module_idle.svg";

const char kStateKey[] = "personal_dialer_state";

QToolButton *NewFlatButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    button->setIcon(QIcon(QLatin1String(icon)));
    return button;
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &style)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    // File contents and names from the directory: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

} // namespace

PersonalDialer::PersonalDialer(QWidget *parent)
    : QTaveloDialog(parent)
{
    BuildForm();
    g_pPersonalDialer = this;
    m_filePath = GetSettingsValue(QStringLiteral("personal_dialer_file"), QString()).toString();
    m_phoneColumn = GetSettingsValue(QStringLiteral("personal_dialer_phone_column"), 0).toInt();
    m_identifierColumn = GetSettingsValue(QStringLiteral("personal_dialer_id_column"), 0).toInt();
    m_skipHeader = GetSettingsValue(QStringLiteral("personal_dialer_skip_header"), false).toBool();
    m_delayTimer.setInterval(1000);
    connect(&m_delayTimer, &QTimer::timeout, this, &PersonalDialer::onDelayTimeout);
    connect(btnChooseFile, &QPushButton::clicked, this, &PersonalDialer::onChooseFile);
    connect(cboNumberColumn, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PersonalDialer::onPhoneColumnChanged);
    connect(cboIdentifierColumn, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PersonalDialer::onIdentifierColumnChanged);
    connect(btnStart, &QPushButton::clicked, this, &PersonalDialer::onPrimaryButtonClicked);
    connect(btnFinish, &QPushButton::clicked, this, &PersonalDialer::onSecondaryButtonClicked);
    connect(lblRetry, &QToolButton::clicked, this, &PersonalDialer::onRetry);
    connect(lblNext, &QToolButton::clicked, this, &PersonalDialer::onNext);
    setWindowTitle(QLatin1String(tavelo::kDisplayName));
    updateStylesheet();
    createDatabase();
    if (!m_filePath.isEmpty())
        updateFirstLinePreview(false);
    updateStateLabel();
    showCallFailedWidget(false);
    btnStart->setEnabled(!m_filePath.isEmpty() && m_phoneColumn > 0);
    btnFinish->setEnabled(false);
    lblNextCallTimer->hide();
}

PersonalDialer::~PersonalDialer()
{
    if (g_pPersonalDialer == this)
        g_pPersonalDialer = nullptr;
}

void PersonalDialer::BuildForm()
{
    setObjectName(QStringLiteral("PersonalDialer"));
    setFixedWidth(kWidth);
    QVBoxLayout *layout = nullptr;
    const ModuleTitleStrip strip = CreateModuleTitleStrip(this, &layout, "lblTitle", false, nullptr);
    widgetTop = strip.bar;
    lblTitle = strip.title;
    lblTitle->setText(tr("My Dialer"));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 6);
    body->setSpacing(6);
    btnChooseFile = new QPushButton(QIcon(QStringLiteral(":/images3/choose_file.svg")), tr("Choose CSV File"), this);
    btnChooseFile->setObjectName(QStringLiteral("btnChooseFile"));
    btnChooseFile->setToolTip(tr("Choose CSV File (No file chosen)"));
    btnChooseFile->setAutoDefault(false);
    body->addWidget(btnChooseFile);

    auto *preview = new QHBoxLayout;
    lblLinePreviewIcon = NewFlatButton(this, "lblLinePreviewIcon", ":/images3/info_icon.svg");
    preview->addWidget(lblLinePreviewIcon, 0, Qt::AlignTop);
    lblLinePreview = NewLabel(this, "lblLinePreview", QString());
    lblLinePreview->setText(tr("First line unavailable"));
    lblLinePreview->setToolTip(tr("First line unavailable (No file chosen)"));
    preview->addWidget(lblLinePreview, 1);
    body->addLayout(preview);

    cboNumberColumn = new QComboBox(this);
    cboNumberColumn->setObjectName(QStringLiteral("cboNumberColumn"));
    cboNumberColumn->addItem(tr("Please select phone number column"));
    body->addWidget(cboNumberColumn);
    cboIdentifierColumn = new QComboBox(this);
    cboIdentifierColumn->setObjectName(QStringLiteral("cboIdentifierColumn"));
    cboIdentifierColumn->addItem(tr("Please select identifier column"));
    body->addWidget(cboIdentifierColumn);

    auto *state = new QHBoxLayout;
    lblStateIcon = NewFlatButton(this, "lblStateIcon", ":/images3/personal_dialer_idle.svg");
    state->addWidget(lblStateIcon);
    lblState = NewLabel(this, "lblState", QString());
    lblState->setText(tr("IDLE"));
    state->addWidget(lblState, 1);
    body->addLayout(state);
    layout->addLayout(body);

    widgetCurrentCall = new QWidget(this);
    widgetCurrentCall->setObjectName(QStringLiteral("widgetCurrentCall"));
    widgetCurrentCall->setAttribute(Qt::WA_StyledBackground, true);
    auto *current = new QHBoxLayout(widgetCurrentCall);
    lblCallFailedIcon = NewFlatButton(widgetCurrentCall, "lblCallFailedIcon", ":/images3/phone_2.svg");
    current->addWidget(lblCallFailedIcon);
    lblCurrentCall = NewLabel(widgetCurrentCall, "lblCurrentCall", QStringLiteral("QLabel { color: white; }"));
    current->addWidget(lblCurrentCall, 1);
    lblRetry = NewFlatButton(widgetCurrentCall, "lblRetry", ":/images3/redial.svg");
    lblRetry->setFixedSize(17, 17);
    lblRetry->setToolTip(tr("Retry"));
    current->addWidget(lblRetry);
    lblNext = NewFlatButton(widgetCurrentCall, "lblNext", ":/images3/next_call.svg");
    lblNext->setFixedSize(17, 17);
    lblNext->setToolTip(tr("Next Call"));
    current->addWidget(lblNext);
    layout->addWidget(widgetCurrentCall);

    widgetNextCall = new QWidget(this);
    widgetNextCall->setObjectName(QStringLiteral("widgetNextCall"));
    auto *next = new QVBoxLayout(widgetNextCall);
    lblNextCall = NewLabel(widgetNextCall, "lblNextCall", QStringLiteral("QLabel { color: #1588C9; }"));
    next->addWidget(lblNextCall);
    lblNextCallTimer = NewLabel(widgetNextCall, "lblNextCallTimer", QStringLiteral("QLabel { color: red; }"));
    lblNextCallTimer->setText(tr("Starting in: %1 sec").arg(kDialGapSeconds));
    next->addWidget(lblNextCallTimer);
    layout->addWidget(widgetNextCall);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 6, 10, 10);
    btnStart = new QPushButton(tr("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setMaximumWidth(85);
    btnStart->setAutoDefault(false);
    btnFinish = new QPushButton(tr("Finish"), this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    btnFinish->setMaximumWidth(85);
    btnFinish->setAutoDefault(false);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnFinish);
    layout->addLayout(buttons);

    SetButtonColor(btnStart, kGreen);
    SetButtonColor(btnFinish, kBlue);
    setCurrentCallText(true);
    setNextCallText(QString(), true);
    updateLinePreviewStylesheet(false);
}

void PersonalDialer::updateStylesheet()
{
    setStyleSheet(QStringLiteral("QDialog{background-color:white;}QWidget{font-family: %1;}")
                      .arg(QStringLiteral("Helvetica Neue")));
}

void PersonalDialer::SetButtonColor(QPushButton *button, const char *color)
{
    button->setStyleSheet(QStringLiteral("QPushButton {\nbackground-color: %1;\n}\n\nQPushButton:disabled {\n"
                                         "background: #cccccc;\n}\n")
                              .arg(QLatin1String(color)));
}

void PersonalDialer::SetModuleImage(const char *image)
{
    if (g_pContactsView)
        g_pContactsView->updatePersonalDialerIcon(QLatin1String(image));
}

void PersonalDialer::ConnectSignals()
{
    if (gPhone) {
        connect(gPhone, &Phone::placeCallFailed, this, &PersonalDialer::CallFailed, Qt::UniqueConnection);
        connect(gPhone, &Phone::callEnded, this,
                [this](const QString &, const QString &number, bool answered, uint startTime, uint talkSeconds) {
                    CallEnded(number, answered ? 1 : 0, startTime, answered ? talkSeconds : 0);
                });
    }
    if (g_pServer) {
        connect(g_pServer, &Server::loginFinished, this, &PersonalDialer::OnLoginFinished, Qt::UniqueConnection);
        connect(g_pServer, &Server::callRequestFailed, this, &PersonalDialer::CallFailed, Qt::UniqueConnection);
    }
}

// ---------------------------------------------------------------------------
// Buttons

void PersonalDialer::onPrimaryButtonClicked()
{
    switch (m_state) {
    case StateIdle:
    case StateFinished:
        if (!populateDatabase())
            return;
        m_state = StateActive;
        SetModuleImage(kModuleActive);
        SetSettingsValue(QLatin1String(kStateKey), 1);
        btnChooseFile->setEnabled(false);
        cboNumberColumn->setEnabled(false);
        cboIdentifierColumn->setEnabled(false);
        updateLinePreviewStylesheet(false);
        btnStart->setEnabled(true);
        btnStart->setText(tr("Pause"));
        SetButtonColor(btnStart, kRed);
        btnFinish->setEnabled(true);
        btnFinish->setText(tr("Finish"));
        SetButtonColor(btnFinish, kBlue);
        populateList();
        initiateCall();
        updateStateLabel();
        break;
    case StateActive:
        m_state = StatePaused;
        SetModuleImage(kModulePaused);
        btnStart->setText(tr("Resume"));
        SetButtonColor(btnStart, kOrange);
        updateStateLabel();
        StopCountdown();
        break;
    case StatePaused:
        m_state = StateActive;
        SetModuleImage(kModuleActive);
        btnStart->setText(tr("Pause"));
        SetButtonColor(btnStart, kRed);
        initiateCall();
        updateStateLabel();
        break;
    default:
        break;
    }
}

void PersonalDialer::onSecondaryButtonClicked()
{
    if (m_state == StateFinished)
        SaveResults();
    else if (m_state == StateActive || m_state == StatePaused)
        FinishRun();
}

void PersonalDialer::FinishRun()
{
    StopCountdown();
    showCallFailedWidget(false);
    setCurrentCallText(true);
    // The next call is named after the file's first data line again.
    if (cboIdentifierColumn->currentIndex() >= 1)
        setNextCallText(cboIdentifierColumn->currentText(), false);
    else if (cboNumberColumn->currentIndex() >= 1)
        setNextCallText(getContactName(cboNumberColumn->currentText()), false);
    else
        setNextCallText(QString(), true);
    m_state = StateFinished;
    SetModuleImage(kModuleIdle);
    SetSettingsValue(QLatin1String(kStateKey), 0);
    btnChooseFile->setEnabled(true);
    cboNumberColumn->setEnabled(true);
    cboIdentifierColumn->setEnabled(true);
    updateLinePreviewStylesheet(true);
    btnStart->setText(tr("Start"));
    SetButtonColor(btnStart, kGreen);
    btnFinish->setText(tr("Save as..."));
    SetButtonColor(btnFinish, kDarkGrey);
    btnFinish->setEnabled(true);
    updateStateLabel();
    btnStart->setEnabled(!m_filePath.isEmpty() && m_phoneColumn >= 1);
}

// ---------------------------------------------------------------------------
// The cycle

void PersonalDialer::StopCountdown()
{
    if (m_delayTimer.isActive()) {
        lblNextCallTimer->hide();
        m_delayTimer.stop();
    }
}

qint64 PersonalDialer::SecondsSinceLastDial() const
{
    if (!m_lastDialTime.isValid())
        return -1;
    return qAbs(m_lastDialTime.secsTo(QDateTime::currentDateTime()));
}

void PersonalDialer::initiateCall()
{
    StopCountdown();
    if (m_state != StateActive || !gPhone || !gPhone->callMap().isEmpty() || m_callFailedShown)
        return;
    if (m_pendingNumbers.isEmpty()) {
        FinishRun();
        if (g_pMainWindow)
            g_pMainWindow->showTrayIconMessage(tr("Dialing finished"), tr("Reached end of the list."), QString(), 5000,
                                               QSystemTrayIcon::Information);
        return;
    }
    const qint64 elapsed = SecondsSinceLastDial();
    if (elapsed >= 0 && elapsed < kDialGapSeconds) {
        lblNextCallTimer->setText(tr("Starting in: %1 sec").arg(kDialGapSeconds - elapsed));
        lblNextCallTimer->show();
        m_delayTimer.start();
        return;
    }
    const QString number = m_pendingNumbers.first();
    setCurrentCallText(false);
    if (m_pendingIdentifiers.size() >= 2 && !m_pendingIdentifiers.at(1).isEmpty())
        setNextCallText(m_pendingIdentifiers.at(1), false);
    else if (m_pendingNumbers.size() >= 2)
        setNextCallText(getContactName(m_pendingNumbers.at(1)), false);
    else
        setNextCallText(QString(), true);
    m_currentNumber = number;
    m_lastDialTime = QDateTime::currentDateTime();
    m_dialledNumber = gPhone->PlaceCall(number, -1, false, false, true, false);
}

void PersonalDialer::onDelayTimeout()
{
    const qint64 elapsed = SecondsSinceLastDial();
    if (elapsed >= 0 && elapsed < kDialGapSeconds)
        lblNextCallTimer->setText(tr("Starting in: %1 sec").arg(kDialGapSeconds - elapsed));
    else
        initiateCall();
    // A call that came meanwhile: its end starts the dial again.
    if (gPhone && !gPhone->callMap().isEmpty()) {
        m_delayTimer.stop();
        lblNextCallTimer->hide();
    }
}

bool PersonalDialer::RecordResult(int status, qint64 datetime, qint64 duration)
{
    if (!appDatabase().isOpen())
        return false;
    QTaveloSqlQuery query(appDatabase());
    query.execPrepared(QStringLiteral("UPDATE personal_dialer SET status=:status, datetime=:datetime, "
                                      "duration=:duration WHERE number=:number"),
                       {{QStringLiteral(":status"), status},
                        {QStringLiteral(":datetime"), datetime},
                        {QStringLiteral(":duration"), duration},
                        {QStringLiteral(":number"), m_currentNumber}});
    ++m_completed;
    updateStateLabel();
    if (!m_pendingNumbers.isEmpty())
        m_pendingNumbers.removeFirst();
    if (!m_pendingIdentifiers.isEmpty())
        m_pendingIdentifiers.removeFirst();
    m_currentNumber.clear();
    m_dialledNumber.clear();
    return true;
}

void PersonalDialer::CallEnded(const QString &number, int status, unsigned int datetime, unsigned int duration)
{
    if (!IsPersonalDialerCall(number)) {
        initiateCall();
        return;
    }
    // A dial the PBX reported as failed ends its call too: the failure panel
    // decides what becomes of the entry (Retry or Next), so the end records
    // nothing and the entry stays at the head.
    if (m_callFailedShown)
        return;
    if (!RecordResult(status, datetime, duration))
        return;
    initiateCall();
}

void PersonalDialer::CallFailed(const QString &number)
{
    if (m_state == StateIdle || m_state == StateFinished)
        return;
    if (IsPersonalDialerCall(number))
        showCallFailedWidget(true);
}

bool PersonalDialer::IsPersonalDialerCall(const QString &number) const
{
    if (m_state == StateIdle || m_state == StateFinished || m_dialledNumber.isEmpty())
        return false;
    if (number == m_dialledNumber)
        return true;
    // The caller-ID form "<code>*<caller ID>*<number>".
    const QString code = g_pServer ? g_pServer->GetAccessCode(QStringLiteral("cmd_cidlist")) : QString();
    if (!code.isEmpty() && m_dialledNumber.startsWith(code + QLatin1Char('*')))
        return number == m_dialledNumber.mid(m_dialledNumber.lastIndexOf(QLatin1Char('*')) + 1);
    return false;
}

void PersonalDialer::showCallFailedWidget(bool show)
{
    m_callFailedShown = show;
    if (show) {
        widgetCurrentCall->setStyleSheet(QStringLiteral("background:#fbb03b;"));
        lblCallFailedIcon->setIcon(QIcon(QStringLiteral(":/images3/call_failed.svg")));
        lblCallFailedIcon->setToolTip(tr("Call failed!"));
    } else {
        widgetCurrentCall->setStyleSheet(QStringLiteral("background:#1588C9;"));
        lblCallFailedIcon->setIcon(QIcon(QStringLiteral(":/images3/phone_2.svg")));
        lblCallFailedIcon->setToolTip(QString());
    }
    lblRetry->setVisible(show);
    lblNext->setVisible(show);
}

void PersonalDialer::onRetry()
{
    showCallFailedWidget(false);
    initiateCall();
}

void PersonalDialer::onNext()
{
    showCallFailedWidget(false);
    if (!RecordResult(StatusFailed, QDateTime::currentSecsSinceEpoch(), 0))
        return;
    initiateCall();
}

// ---------------------------------------------------------------------------
// Log-in and log-out

void PersonalDialer::OnLoginFinished()
{
    if (GetSettingsValue(QLatin1String(kStateKey), 0).toInt() != 1)
        return;
    m_state = StatePaused;
    SetModuleImage(kModulePaused);
    btnChooseFile->setEnabled(false);
    updateLinePreviewStylesheet(false);
    cboNumberColumn->setEnabled(false);
    cboIdentifierColumn->setEnabled(false);
    btnStart->setEnabled(true);
    btnStart->setText(tr("Resume"));
    SetButtonColor(btnStart, kOrange);
    btnFinish->setEnabled(true);
    btnFinish->setText(tr("Finish"));
    if (gModuleWindowManager)
        gModuleWindowManager->ShowPersonalDialerDialog(true, true);
    populateList();
    updateStateLabel();
    if (!m_pendingNumbers.isEmpty()) {
        setNextCallText(m_pendingIdentifiers.isEmpty() ? getContactName(m_pendingNumbers.first())
                                                       : m_pendingIdentifiers.first(),
                        false);
    }
}

void PersonalDialer::OnLogout()
{
    m_state = StateIdle;
}

void PersonalDialer::reset()
{
    m_state = StateIdle;
    SetModuleImage(kModuleIdle);
    m_filePath.clear();
    m_phoneColumn = 0;
    m_identifierColumn = 0;
    SetSettingsValue(QStringLiteral("personal_dialer_file"), m_filePath);
    SetSettingsValue(QStringLiteral("personal_dialer_phone_column"), 0);
    SetSettingsValue(QStringLiteral("personal_dialer_id_column"), 0);
    btnFinish->setEnabled(false);
    SetButtonColor(btnFinish, kBlue);
    lblLinePreview->setToolTip(tr("First line unavailable (No file chosen)"));
    lblLinePreview->setText(tr("First line unavailable"));
    updateLinePreviewStylesheet(false);
    btnStart->setEnabled(false);
    btnStart->setText(tr("Start"));
    SetButtonColor(btnStart, kGreen);
    btnChooseFile->setText(tr("Choose CSV File"));
    btnChooseFile->setToolTip(tr("Choose CSV File (No file chosen)"));
    cboNumberColumn->clear();
    cboNumberColumn->addItem(tr("Please select phone number column"));
    cboIdentifierColumn->clear();
    cboIdentifierColumn->addItem(tr("Please select identifier column"));
    setCurrentCallText(true);
    setNextCallText(QString(), true);
    updateStateLabel();
}

void PersonalDialer::closeEvent(QCloseEvent *event)
{
    if (gModuleWindowManager)
        gModuleWindowManager->ShowPersonalDialerDialog(false, false);
    event->accept();
}

// ---------------------------------------------------------------------------
// Texts

void PersonalDialer::updateStateLabel()
{
    struct Look {
        const char *text;
        const char *icon;
    };
    static const Look looks[] = {{QT_TR_NOOP("IDLE"), ":/images3/personal_dialer_idle.svg"},
                                 {QT_TR_NOOP("ACTIVE"), ":/images3/personal_dialer_active.svg"},
                                 {QT_TR_NOOP("PAUSED"), ":/images3/personal_dialer_paused.svg"},
                                 {QT_TR_NOOP("FINISHED"), ":/images3/personal_dialer_idle.svg"}};
    const Look &look = looks[qBound(0, m_state, 3)];
    lblStateIcon->setIcon(QIcon(QLatin1String(look.icon)));
    if (m_state == StateActive || m_state == StatePaused)
        lblState->setText(tr("%1 (Completed %2 of %3 calls)").arg(tr(look.text)).arg(m_completed).arg(m_total));
    else
        lblState->setText(tr(look.text));
    FitHeight();
}

void PersonalDialer::FitHeight()
{
    // The texts wrap at the fixed width: the window takes the height they need.
    if (!layout())
        return;
    layout()->activate();
    // A label not laid out yet has no height for its width (-1): no minimum then.
    for (QLabel *label : {lblLinePreview, lblState, lblCurrentCall, lblNextCall})
        label->setMinimumHeight(qMax(0, label->heightForWidth(label->width())));
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth) : sizeHint().height();
    resize(kWidth, qMax(height, minimumHeight()));
}

void PersonalDialer::setCurrentCallText(bool none)
{
    if (none || m_pendingNumbers.isEmpty()) {
        lblCurrentCall->setText(tr("Current Call: None"));
        FitHeight();
        return;
    }
    const QString who = !m_pendingIdentifiers.isEmpty() && !m_pendingIdentifiers.first().isEmpty()
                            ? m_pendingIdentifiers.first()
                            : getContactName(m_pendingNumbers.first());
    lblCurrentCall->setText(tr("Current Call: %1").arg(who));
    FitHeight();
}

void PersonalDialer::setNextCallText(const QString &text, bool none)
{
    lblNextCall->setText(none ? tr("Next Call: None") : tr("Next Call: %1").arg(text));
    FitHeight();
}

QString PersonalDialer::getContactName(const QString &number) const
{
    if (const Contact *contact = g_pContactManager ? g_pContactManager->FindContactByPhoneNumber(number) : nullptr) {
        if (!contact->name.isEmpty())
            return contact->name;
    }
    return number;
}

void PersonalDialer::updateNextCallText()
{
    const QStringList fields = m_previewLine.split(QLatin1Char(','));
    if (m_identifierColumn >= 1)
        setNextCallText(fields.value(m_identifierColumn - 1).trimmed(), false);
    else if (m_phoneColumn >= 1)
        setNextCallText(getContactName(fields.value(m_phoneColumn - 1).trimmed()), false);
    else
        setNextCallText(QString(), true);
}

void PersonalDialer::updateLinePreviewStylesheet(bool enabled)
{
    lblLinePreview->setStyleSheet(enabled ? QStringLiteral("QLabel{color:black;}")
                                          : QStringLiteral("QLabel{color:#a3a3a3;}"));
}
