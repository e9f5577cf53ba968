/*
 * Keeps the list of raised alerts in m_entries, shows it as a two-column tree and writes it back
 * to the profile settings after each change. UpdateAlerts(true) has to come before the first
 * AddNewAlert, because Store writes the whole list and would otherwise replace the saved history
 * with the new alert alone. Adding, clearing and closing all take the same path: change m_entries,
 * call Store, then redraw with UpdateAlerts(false).
 */
#include "ui/agent/agentalertdialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/common/qtavelodialog.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char *const kAlertsKey = "agent_alerts";

} // namespace

AgentAlertDialog::AgentAlertDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AgentAlertDialog"));
    setStyleSheet(QStringLiteral("QDialog#AgentAlertDialog { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("widgetAlertsInfo"));
    header->setFixedHeight(40);
    header->setStyleSheet(QStringLiteral("QWidget#widgetAlertsInfo { background: #1588C9; }"));
    auto *headerLayout = new QHBoxLayout(header);
    m_title = new QLabel(header);
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    m_lblClear = new QTaveloLabel(header);
    m_lblClear->setPixmap(QPixmap(QStringLiteral(":/images2/agent_close_white.png")));
    m_lblClear->setCursor(Qt::PointingHandCursor);
    m_lblSettings = new QTaveloLabel(header);
    m_lblSettings->setPixmap(QPixmap(QStringLiteral(":/images2/agent_settings.png")));
    m_lblSettings->setCursor(Qt::PointingHandCursor);
    headerLayout->addWidget(m_title);
    headerLayout->addStretch();
    headerLayout->addWidget(m_lblClear);
    headerLayout->addWidget(m_lblSettings);
    layout->addWidget(header);

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->header()->setMinimumSectionSize(150);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(m_tree);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnClose = new QPushButton(this);
    buttons->addWidget(m_btnClose);
    buttons->setContentsMargins(12, 0, 12, 0);
    layout->addLayout(buttons);

    connect(m_lblClear, &QTaveloLabel::clicked, this, &AgentAlertDialog::onClear);
    connect(m_lblSettings, &QTaveloLabel::clicked, this, &AgentAlertDialog::onSettings);
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::close);
    // Has to follow the creation of the labels, tree and button, since it writes to each of them.
    RetranslateUi();
    resize(520, 400);
}

AgentAlertDialog::~AgentAlertDialog() = default;

void AgentAlertDialog::RetranslateUi()
{
    setWindowTitle(tr("Alerts"));
    m_title->setText(tr("Alerts"));
    m_lblClear->setToolTip(tr("Clear alerts"));
    m_lblSettings->setToolTip(tr("Settings"));
    m_tree->setHeaderLabels({tr("TIME"), tr("ALERT")});
    m_btnClose->setText(tr("Close"));
}

void AgentAlertDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

QString AgentAlertDialog::TimeText(const QDateTime &when, const QDateTime &reference)
{
    // Counts calendar days, not spans of 24 hours: an alert from 23:50 seen at 00:10 gives 1 and
    // reads "Yesterday, 23:50". A time after the reference day gives a negative count and falls
    // through to the dated form.
    const qint64 days = when.date().daysTo(reference.date());
    const QString time = when.toString(QStringLiteral("hh:mm"));
    if (days == 1)
        return tr("Yesterday, %1").arg(time);
    if (days == 0)
        return time;
    return QLocale::system().toString(when, QStringLiteral("MMM dd, hh:mm"));
}

void AgentAlertDialog::UpdateAlerts(bool reload)
{
    m_tree->clear();
    if (reload)
        m_entries = GetProfileSettingsValue(QLatin1String(kAlertsKey), QStringList()).toStringList();
    const QDateTime reference = QDateTime::currentDateTime();
    for (const QString &entry : qAsConst(m_entries)) {
        const QStringList fields = entry.split(QLatin1Char('_'));
        // An entry with fewer than three fields gets no row but stays in m_entries, so the next
        // Store writes it back.
        if (fields.size() < 3)
            continue;
        const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(fields.at(0).toUInt()));
        QByteArray bytes = QByteArray::fromBase64(fields.at(2).toLatin1());
        // Text is cut at the first zero byte, so nothing after it reaches the row or its tooltip.
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString text = QString::fromUtf8(bytes);
        auto *row = new QTreeWidgetItem(m_tree);
        row->setText(0, TimeText(when, reference));
        row->setText(1, text);
        row->setToolTip(1, text);
        // The middle field is the seen flag: 1 draws black, and 0 or text that is no number draws
        // red.
        const QColor colour = fields.at(1).toInt() == 1 ? Qt::black : Qt::red;
        row->setForeground(0, colour);
        row->setForeground(1, colour);
    }
    m_tree->resizeColumnToContents(0);
    m_tree->resizeColumnToContents(1);
}

void AgentAlertDialog::Store()
{
    SetProfileSettingsValue(QLatin1String(kAlertsKey), m_entries);
}

void AgentAlertDialog::AddNewAlert(const QString &text, bool popup)
{
    // New alerts go in at the front, so the last entry is the oldest. Dropping it before the
    // prepend keeps a list of 50 at 50.
    if (m_entries.size() >= kMaxAlerts)
        m_entries.removeLast();
    // Standard Base64 has no underscore, so the text cannot break the split in UpdateAlerts. "Hi"
    // added at second 1700000000 becomes "1700000000_0_SGk=".
    m_entries.prepend(QStringLiteral("%1_0_%2")
                          .arg(QDateTime::currentSecsSinceEpoch())
                          .arg(QString::fromLatin1(text.toUtf8().toBase64())));
    Store();
    UpdateAlerts(false);
    if (popup) {
        QTaveloDialog::BringWindowToForeground(this);
        QApplication::beep();
    }
}

void AgentAlertDialog::onClear()
{
    // Any answer other than Yes, including a dismissed box, leaves the list and the stored copy as
    // they were.
    if (MsgBoxInformation(tr("Are you sure you want to remove all alerts?"), QMessageBox::Yes | QMessageBox::No,
                          QString::fromLatin1(tavelo::kDisplayName))
        != QMessageBox::Yes)
        return;
    m_entries.clear();
    Store();
    UpdateAlerts(false);
}

void AgentAlertDialog::onSettings()
{
    if (g_pAgentPanelWindow)
        g_pAgentPanelWindow->ShowSettingsDialog(2, this);
}

void AgentAlertDialog::closeEvent(QCloseEvent *event)
{
    if (!m_entries.isEmpty()) {
        // Closing marks everything as seen: "1700000000_0_SGk=" becomes "1700000000_1_SGk=". The
        // underscores in the pattern keep zeros in the time from matching, and Base64 text holds
        // no underscore.
        m_entries.replaceInStrings(QStringLiteral("_0_"), QStringLiteral("_1_"));
        Store();
        UpdateAlerts(false);
    }
    QDialog::closeEvent(event);
}
