#include "ui/preferences/callpopuptab.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString Key(const char *event, const char *suffix)
{
    return QStringLiteral("cp_%1_%2").arg(QLatin1String(event), QLatin1String(suffix));
}

QString Macro(const char *name, const QString &explanation)
{
    const QString bold = QStringLiteral("<span style=\"font-weight:600;\">%1</span>").arg(QLatin1String(name));
    return explanation.isEmpty() ? bold : bold + QLatin1Char(' ') + explanation;
}

} // namespace

CallPopupTab::CallPopupTab(QWidget *parent)
    : QWidget(parent)
    , m_events{{"started", "cp_started_inbound"}, {"answered", "cp_answered_enable"}, {"finished", "cp_finished_enable"}}
{
    setObjectName(QStringLiteral("tab_3"));
    auto *layout = new QVBoxLayout(this);
    m_note = new QLabel(tr("Note"), this);
    m_note->setObjectName(QStringLiteral("lblCallPopupNote"));
    m_note->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(m_note);
    const QStringList macros{Macro("%callerid%", tr("(remote phone number)")),
                             Macro("%callerid_name%", tr("(remote party name)")),
                             Macro("%ext%", tr("(local extension)")),
                             Macro("%duration%", tr("(duration of the call)")),
                             Macro("%callid%", tr("(unique call id)")),
                             Macro("%did%", QString()),
                             Macro("%direction%", tr("(inbound or outbound)")),
                             Macro("%queue_number%", QString()),
                             Macro("%queue_name%", QString())};
    const QString list = QStringList(macros.mid(0, macros.size() - 1)).join(QStringLiteral(", ")) +
                         QStringLiteral(" and ") + macros.last();
    auto *notes = new QLabel(this);
    notes->setObjectName(QStringLiteral("lblCallPopupNotes"));
    notes->setTextFormat(Qt::RichText);
    notes->setWordWrap(true);
    notes->setText(tr("<p>NOTE: Popups do not work for local calls. In URL field or Command line arguments field, the "
                      "following macros can be used: %1.</p><p>If <span style=\"font-weight:600;\">\"Silent "
                      "mode\"</span> is used, web browser will not be opened, application will open URL in the "
                      "background.</p>")
                       .arg(list));
    layout->addWidget(notes);

    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("widgetCallPopup"));
    auto *controlsLayout = new QVBoxLayout(m_controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    auto *modeRow = new QHBoxLayout;
    m_useProgram = new QCheckBox(tr("Use application executable instead of URL"), m_controls);
    m_useProgram->setObjectName(QStringLiteral("chkUseAppExec"));
    m_useProgram->setStyleSheet(QStringLiteral("padding-bottom:2px;"));
    m_info = new QTaveloLabel(m_controls);
    m_info->setObjectName(QStringLiteral("lblCallPopupInfo"));
    m_info->setPixmap(QPixmap(QStringLiteral(":/images2/info-gray.png")));
    m_info->setCursor(Qt::PointingHandCursor);
    m_info->setToolTip(tr("Click for more information about CallPopup module"));
    modeRow->addWidget(m_useProgram);
    modeRow->addStretch(1);
    modeRow->addWidget(m_info);
    controlsLayout->addLayout(modeRow);

    const char *const groupNames[] = {"groupBox_17", "groupBox_18", "groupBox_21"};
    const QString titles[] = {tr("Call started"), tr("Call answered"), tr("Call finished")};
    const char *const names[3][6] = {
        {"txtPopupCallStarted", "chkSilentCallStarted", "txtAppExePathCallStarted", "chkPopupInboundCalls",
         "txtAppExeCmdParamsCallStarted", "chkPopupOutboundCalls"},
        {"txtPopupCallAnswered", "chkSilentCallAnswered", "txtAppExePathCallAnswered", "chkPopupInboundAnswered",
         "txtAppExeCmdParamsCallAnswered", "chkPopupOutboundAnswered"},
        {"txtPopupCallFinished", "chkSilentCallFinished", "txtAppExePathCallFinished", "chkPopupInboundFinished",
         "txtAppExeCmdParamsCallFinished", "chkPopupOutboundFinished"}};
    for (int i = 0; i < 3; ++i) {
        Event &event = m_events[i];
        auto *group = new QGroupBox(titles[i], m_controls);
        group->setObjectName(QLatin1String(groupNames[i]));
        auto *grid = new QGridLayout(group);
        auto edit = [group](const char *name, const QString &placeholder) {
            auto *line = new QLineEdit(group);
            line->setObjectName(QLatin1String(name));
            line->setPlaceholderText(placeholder);
            line->setMinimumHeight(20);
            return line;
        };
        auto box = [group](const char *name, const QString &text) {
            auto *check = new QCheckBox(text, group);
            check->setObjectName(QLatin1String(name));
            return check;
        };
        event.url = edit(names[i][0], tr("URL"));
        event.silent = box(names[i][1], tr("Silent mode"));
        event.silent->setToolTip(tr("Application does not open web browser, it opens URL in the background"));
        event.program = edit(names[i][2], tr("Application executable path"));
        event.inbound = box(names[i][3], tr("Enable for inbound calls"));
        event.arguments = edit(names[i][4], tr("Command line arguments"));
        event.outbound = box(names[i][5], tr("Enable for outbound calls"));
        grid->addWidget(event.url, 0, 0);
        grid->addWidget(event.silent, 0, 1);
        grid->addWidget(event.program, 1, 0);
        grid->addWidget(event.inbound, 1, 1);
        grid->addWidget(event.arguments, 2, 0);
        grid->addWidget(event.outbound, 2, 1);
        controlsLayout->addWidget(group);
    }
    layout->addWidget(m_controls);
    layout->addStretch(1);

    chooseProgram = [](QWidget *owner) {
        return QFileDialog::getOpenFileName(owner, tr("Open File"), QString(), tr("All files (*.*)"));
    };

    // Loading.
    for (Event &event : m_events) {
        event.url->setText(GetSettingsValue(Key(event.key, "url")).toString());
        event.inbound->setChecked(GetSettingsValue(QLatin1String(event.inboundKey), false).toBool());
        event.outbound->setChecked(GetSettingsValue(Key(event.key, "outbound"), false).toBool());
        event.silent->setChecked(GetSettingsValue(Key(event.key, "silent"), false).toBool());
    }
    if (IsLoggedIn()) {
        m_note->hide();
    } else {
        m_note->setText(tr("Please Login in order to change Call Popup settings."));
        m_controls->setEnabled(false);
        m_useProgram->setEnabled(false);
    }
    connect(m_info, &QTaveloLabel::clicked, this, &CallPopupTab::onCallPopupInfoClicked);
    connect(m_useProgram, &QCheckBox::toggled, this, &CallPopupTab::updateCallPopupPageInterface);
    m_useProgram->setChecked(GetSettingsValue(QStringLiteral("cp_use_app_exe_path"), false).toBool());
    updateCallPopupPageInterface(m_useProgram->isChecked());
    for (Event &event : m_events) {
        QAction *browse =
            event.program->addAction(QIcon(QStringLiteral(":/images2/send_files_new.png")), QLineEdit::TrailingPosition);
        connect(browse, &QAction::triggered, this, &CallPopupTab::FindAppExePath);
    }
    for (Event &event : m_events)
        event.program->setText(GetSettingsValue(Key(event.key, "app_exe")).toString());
    for (Event &event : m_events)
        event.arguments->setText(GetSettingsValue(Key(event.key, "app_exe_cmd_params")).toString());
}

CallPopupTab::~CallPopupTab() = default;

void CallPopupTab::updateCallPopupPageInterface(bool applicationMode)
{
    for (Event &event : m_events) {
        event.program->setEnabled(applicationMode);
        event.arguments->setEnabled(applicationMode);
        event.url->setEnabled(!applicationMode);
        event.silent->setEnabled(!applicationMode);
    }
    // The mode is stored at once (Cancel keeps it).
    SetSettingsValue(QStringLiteral("cp_use_app_exe_path"), applicationMode);
}

void CallPopupTab::onCallPopupInfoClicked()
{
    MsgBoxInformation(
        tr("Call Popup module can be used to push the call details to browser-driven third-party softwares or "
           "third-party desktop applications. It allows integration between the phone system and a web or desktop "
           "based service, supported or non-supported. Its macro based URL provides great flexibility. It allows to "
           "open a Web Page in default web browser or any desktop application, based on call details."),
        QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName));
}

void CallPopupTab::FindAppExePath()
{
    auto *action = qobject_cast<QAction *>(sender());
    auto *edit = action ? qobject_cast<QLineEdit *>(action->parent()) : nullptr;
    if (!edit)
        return;
    const QString path = chooseProgram(this);
    if (!path.isEmpty())
        edit->setText(path);
}

void CallPopupTab::Save()
{
    if (!m_controls->isEnabled())
        return;
    for (const Event &event : m_events) {
        SetSettingsValue(Key(event.key, "url"), event.url->text());
        SetSettingsValue(Key(event.key, "silent"), event.silent->isChecked());
    }
    // A direction counts only with somewhere to go in the chosen mode.
    const bool applicationMode = m_useProgram->isChecked();
    for (const Event &event : m_events) {
        const bool target = !(applicationMode ? event.program : event.url)->text().isEmpty();
        SetSettingsValue(QLatin1String(event.inboundKey), event.inbound->isChecked() && target);
        SetSettingsValue(Key(event.key, "outbound"), event.outbound->isChecked() && target);
    }
    for (const Event &event : m_events)
        SetSettingsValue(Key(event.key, "app_exe"), event.program->text());
    for (const Event &event : m_events)
        SetSettingsValue(Key(event.key, "app_exe_cmd_params"), event.arguments->text());
}
