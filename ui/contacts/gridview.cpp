/*
 * Drives a web page that shows users as tiles, and handles what the page reports back. Outgoing
 * calls are built as script text and pass through Run, except the selection query, which needs an
 * answer and so uses the view directly; texts become script literals through ScriptString first.
 * Incoming slots look up users, calls and the contacts view through globals and do nothing, or
 * show a message, when one is absent. A dropped call takes two steps: Transfer stores the details
 * in m_drop, and OnDropTimer acts on them a moment later.
 */
#include "ui/contacts/gridview.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "ui/common/webview.h"
#include "ui/contacts/contactsview.h"

// Qt
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTimer>
#include <QUrl>

namespace {

const char *const kPage = "qrc:/web/grid/gridview.html";
// The pause lets Transfer return to the page before OnDropTimer runs, which may open a message
// box.
constexpr int kDropDelayMs = 100;

} // namespace

// The setting is read once, here: a missing value counts as 0 and means no grid, any other number
// turns the grid on. Later changes arrive through SetGridMode.
GridView::GridView(WebView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_gridMode(GetSettingsValue(QStringLiteral("grid_view3"), 0).toInt() != 0)
{
}

GridView::~GridView() = default;

void GridView::Load()
{
    // m_view is a QPointer, so it turns null by itself if the view is destroyed before this
    // object.
    if (m_view)
        m_view->LoadWithObject(QString::fromLatin1(kPage), QStringLiteral("GridView"), this);
}

void GridView::Run(const QString &script)
{
    if (m_view)
        m_view->runJavaScript(script);
}

QString GridView::ScriptString(const QString &text)
{
    // A one-element JSON array serialises the string with JSON's escapes;
    // the two line separators JSON leaves alone are escaped as well.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // Drops the array's brackets and keeps the quotes: the text a"b is serialised as ["a\"b"] and
    // leaves here as "a\"b", ready to stand as a script argument without further quoting.
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

QString GridView::UsersJson(const QList<User *> &users)
{
    // The pointers in the list must not be null, as they are used unchecked. An empty list gives
    // "[]".
    QJsonArray records;
    for (const User *user : users) {
        records.append(QJsonObject{{QStringLiteral("extension"), user->GetExtension()},
                                   {QStringLiteral("name"), user->GetName(false)},
                                   {QStringLiteral("jabberStatus"), GetJabberStatus(user)},
                                   {QStringLiteral("phoneStatus"), GetPhoneStatus(user)},
                                   {QStringLiteral("isMobile"), user->IsMobilePresence() ? 1 : 0},
                                   {QStringLiteral("path"), GetAvatarPath(user)},
                                   {QStringLiteral("pm"), user->GetStatusMessage()}});
    }
    return QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact));
}

void GridView::UpdateUsers(const QList<User *> &users)
{
    if (!m_gridMode)
        return;
    // The JSON is wrapped once more by ScriptString, so the page receives one string that contains
    // JSON, not an array literal.
    Run(QStringLiteral("updateUsers(%1,1,0);").arg(ScriptString(UsersJson(users))));
}

void GridView::UpdateUser(User *user)
{
    if (!m_gridMode || !user || user->IsOurUser())
        return;
    Run(QStringLiteral("updateUser(%1,%2,%3,%4,%5,%6,1,%7);")
            .arg(ScriptString(user->GetExtension()), ScriptString(user->GetName(false)))
            .arg(GetJabberStatus(user))
            .arg(GetPhoneStatus(user))
            .arg(ScriptString(GetAvatarPath(user)), ScriptString(user->GetStatusMessage()))
            .arg(user->IsMobilePresence() ? 1 : 0));
}

void GridView::ClearUsers()
{
    // Unlike the hide calls, this does not ask for grid mode, so tiles can still be cleared after
    // the mode was switched off.
    Run(QStringLiteral("clear();"));
}

void GridView::HideUser(const QString &extension)
{
    if (m_gridMode)
        Run(QStringLiteral("hideUser(%1);").arg(ScriptString(extension)));
}

void GridView::HideAll()
{
    if (m_gridMode)
        Run(QStringLiteral("hideAll();"));
}

void GridView::Sort()
{
    if (!m_gridMode)
        return;
    const bool byStatus = GetSettingsValue(QStringLiteral("sort_contacts_by_status"), 0).toInt() == 1;
    // The page's numbers run opposite to the setting: a setting of 1 sends
    // "g_sort_by=0;sortUsers();", any other value sends 1. The variable has to be assigned before
    // the sort that follows it.
    Run(QStringLiteral("g_sort_by=%1;sortUsers();").arg(byStatus ? 0 : 1));
}

void GridView::OnDropTransferEntered(const QString &text)
{
    // The dragged text is outside input: it reaches the page only as a string literal.
    Run(QStringLiteral("onDropEnter(%1);").arg(ScriptString(text)));
}

void GridView::OnDropTransferFinished()
{
    Run(QStringLiteral("onDropFinished();"));
}

void GridView::GetSelectedExtensionsString(const std::function<void(const QString &)> &callback)
{
    if (!m_view)
        return;
    // The script's result arrives later, when this object may be gone; the guarded pointer then
    // drops the result. The callback is also not called when there is no view.
    QPointer<GridView> self(this);
    m_view->runJavaScript(QStringLiteral("getSelectedExtensions();"), [self, callback](const QVariant &result) {
        if (self)
            callback(result.toString());
    });
}

void GridView::OpenFirstSelected()
{
    // Capturing the bare "this" relies on GetSelectedExtensionsString, which skips the callback
    // once this object is destroyed.
    GetSelectedExtensionsString([this](const QString &selection) {
        // "101 | 102" gives 101 and 102, and the first is opened. With nothing selected the empty
        // text leaves an empty list, so nothing happens.
        const QStringList extensions = selection.split(QStringLiteral(" | "), Qt::SkipEmptyParts);
        if (!extensions.isEmpty())
            OnDoubleClick(extensions.first());
    });
}

void GridView::OnClick(QString ext, int origin)
{
    // Odd origins place a call, and 3 differs from 1 by passing true as the fourth argument; 0 and
    // 2 open a chat. A call takes the extension as given, while a chat needs a user the server
    // knows.
    if (origin % 2 == 1) {
        if (gPhone)
            gPhone->PlaceCall(ext, -1, false, origin == 3, false, false);
        return;
    }
    User *user = g_pServer ? g_pServer->FindUser(ext) : nullptr;
    if (user && g_pContactsView)
        g_pContactsView->StartChat(user);
}

void GridView::OnDoubleClick(QString ext)
{
    User *user = g_pServer ? g_pServer->FindUser(ext) : nullptr;
    if (!user)
        return;
    // 0, also the default, opens a chat. Any other value goes through OnClick with origin 1, which
    // is a call.
    if (GetSettingsValue(QStringLiteral("default_doubleclick_action"), 0).toInt() == 0) {
        if (g_pContactsView)
            g_pContactsView->StartChat(user);
        return;
    }
    OnClick(user->GetExtension(), 1);
}

void GridView::OnRightClick(QString selection, QString x, QString y)
{
    if (g_pContactsView)
        g_pContactsView->GridViewContextMenu(QPoint(x.toInt(), y.toInt()), selection);
}

void GridView::Transfer(QString ext, QString data, int type, QString x, QString y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    m_drop.insert(QStringLiteral("ext"), ext);
    // m_drop holds one set of values, so the timer reads those of the latest Transfer. All are
    // kept as text, which is why OnDropTimer compares the type with "1".
    m_drop.insert(QStringLiteral("data"), data);
    m_drop.insert(QStringLiteral("type"), QString::number(type));
    QTimer::singleShot(kDropDelayMs, this, &GridView::OnDropTimer);
}

void GridView::Debug(QString text)
{
    qDebug().noquote() << text;
}

void GridView::OnDropTimer()
{
    // "transfer_call | abc" splits into the marker and the call's key, abc. Splitting without
    // skipping empty parts yields at least one element, so first() is valid even for empty data.
    const QStringList parts = m_drop.value(QStringLiteral("data")).split(QStringLiteral(" | "));
    if (parts.first() != QLatin1String("transfer_call"))
        return;
    // A missing key, no phone and a key absent from the map all end as null, and so in the message
    // below.
    Call *call = parts.size() > 1 && gPhone ? gPhone->callMap().value(parts.at(1)) : nullptr;
    if (!call) {
        MsgBoxInformation(tr("Transfer failed, call was not found."), QMessageBox::Ok,
                          QString::fromLatin1(tavelo::kDisplayName));
        return;
    }
    call->transfer(m_drop.value(QStringLiteral("ext")), m_drop.value(QStringLiteral("type")) == QLatin1String("1"));
}

int GridView::GetJabberStatus(const User *user)
{
    switch (user->GetJabberPresence()) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 4:
        return 2;
    // Presence 3 covers two marks, and the user's DND flag picks between them: 3 with it, 4
    // without.
    case 3:
        return user->IsDND() ? 3 : 4;
    case 5:
    case 6:
    case 7:
    case 8:
        return 0;
    default:
        return 5;
    }
}

int GridView::GetPhoneStatus(const User *user)
{
    // Phone DND wins over the hint: a user with DND and hint 8 gives 4, not 3.
    if (user->IsPhoneDND())
        return 4;
    switch (user->GetHint()) {
    case -1:
    case 4:
        return 0;
    case 0:
        return 1;
    case 8:
        return 3;
    // Any hint not listed above counts as on a call, so a new hint value needs its own case to
    // show otherwise.
    default:
        return 2;
    }
}

QString GridView::GetAvatarPath(const User *user)
{
    // Tested first, so a blocked user's own avatar is not shown even if the file exists. The path
    // climbs two folders: from qrc:/web/grid/ it resolves to qrc:/images3/block_user_grid.png.
    if (user->IsBlocked())
        return QStringLiteral("../../images3/block_user_grid.png");
    const QString file = user->GetAvatarPath(true);
    if (!file.isEmpty())
        return QUrl::fromLocalFile(file).toString();
    return user->IsJabberOnline() ? QStringLiteral("../../images2/default_avatar.png")
                                  : QStringLiteral("../../images2/default_avatar_offline.png");
}
