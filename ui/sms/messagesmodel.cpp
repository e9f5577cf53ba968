/*
 * Supplies the messages of one conversation to the view and handles what the user types, sends and
 * clicks there. updateMessagesList marks which messages carry a date heading before it swaps the
 * list in, and data then serves those marks. sendSms and typeSms share SMS::getCount, so the count
 * shown while typing is the one checked on sending. richText turns message text into markup, and
 * openLink opens addresses of the same three schemes.
 */
#include "ui/sms/messagesmodel.h"

#include "core/base/msgbox.h"
#include "core/sms/sms.h"
#include "ui/sms/smsmodulewidget.h"

#include "core/base/desktoplauncher.h"

// Qt
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

MessagesModel::MessagesModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_roles = {{NumberRole, "number"},
               {MessageRole, "message"},
               {SentDatetimeRole, "sent_datetime"},
               {DeliveryDatetimeRole, "delivery_datetime"},
               {InboundRole, "inbound"},
               {OutboundStatusRole, "outbound_status"},
               {DateVisibleRole, "date_visible"}};
}

int MessagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_list.size();
}

QVariant MessagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_list.size())
        return {};
    const SmsMessage &m = *m_list.at(index.row());
    switch (role) {
    case NumberRole:
        return m.number;
    case MessageRole:
        return m.message;
    case SentDatetimeRole:
        return m.sent_datetime;
    case DeliveryDatetimeRole:
        return m.delivery_datetime;
    case InboundRole:
        return m.inbound;
    case OutboundStatusRole:
        return m.status;
    case DateVisibleRole:
        return m.date_visible;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessagesModel::roleNames() const
{
    return m_roles;
}

void MessagesModel::sendSms(const QString &number, const QString &text)
{
    if (number.isEmpty()) {
        MsgBoxWarning(tr("There is no selected conversation."));
        return;
    }
    if (text.isEmpty()) {
        MsgBoxWarning(tr("You can not send an empty SMS message"));
        return;
    }
    int parts = 0;
    int remaining = 0;
    SMS::getCount(text, parts, remaining);
    // Four parts still go out; a text that needs five is refused as a whole, with nothing sent.
    if (parts > 4) {
        MsgBoxInformation(tr("You have exceeded the maximum number of messages (4) you can send."));
        return;
    }
    if (g_pSmsModuleWidget)
        g_pSmsModuleWidget->SendSmsAndAddIntoMessagesView(number, text);
}

void MessagesModel::typeSms(const QString &text)
{
    int parts = 0;
    int remaining = 0;
    SMS::getCount(text, parts, remaining);
    emit messagesCountChanged(parts, remaining);
}

void MessagesModel::setSelectedNumber(const QString &number)
{
    m_selectedNumber = number;
    emit changedSelectedNumber(number);
}

void MessagesModel::updateMessagesList(const QList<QSharedPointer<SmsMessage>> &list)
{
    // The marks are written into the shared messages, so they have to be in place before the reset
    // makes views read them.
    ShowOrHideMessagesDate(list);
    beginResetModel();
    m_list = list;
    endResetModel();
}

void MessagesModel::ShowOrHideMessagesDate(const QList<QSharedPointer<SmsMessage>> &list)
{
    QDate lastShown;
    for (int i = 0; i < list.size(); ++i) {
        // Days are compared in local time, so two messages around local midnight get separate
        // dates even when they are minutes apart.
        const QDate day = QDateTime::fromSecsSinceEpoch(list.at(i)->ReferenceTime()).toLocalTime().date();
        // The first message needs its own test: lastShown is still invalid then, and daysTo gives
        // 0 for an invalid date. Messages from Monday, Monday and Tuesday get true, false, true.
        const bool show = i == 0 || lastShown.daysTo(day) != 0;
        list.at(i)->date_visible = show;
        if (show)
            lastShown = day;
    }
}

QString MessagesModel::richText(const QString &text)
{
    static const QRegularExpression link(QStringLiteral("(?:https?://|mailto:)[^\\s<>\"']+"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    int from = 0;
    QRegularExpressionMatchIterator it = link.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Links are matched in the raw text and every piece is escaped on its own, so message text
        // cannot add markup and an "&" inside an address is not altered before parsing.
        out += text.mid(from, match.capturedStart() - from).toHtmlEscaped();
        const QString address = match.captured();
        const QUrl url(address, QUrl::StrictMode);
        // An address that fails strict parsing stays as plain text. Both values go into one arg
        // call because a percent code such as "%20" in the address would be taken for a
        // placeholder by a second call.
        if (url.isValid())
            out += QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), address.toHtmlEscaped());
        else
            out += address.toHtmlEscaped();
        from = match.capturedEnd();
    }
    out += text.mid(from).toHtmlEscaped();
    // Comes after the escaping, which would otherwise turn the line break tags into visible text.
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

bool MessagesModel::openLink(const QString &link)
{
    const QUrl url(link);
    // Any other scheme, or none, returns false without reaching the launcher.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return false;
    return DesktopLauncher::instance()->OpenUrl(url);
}
