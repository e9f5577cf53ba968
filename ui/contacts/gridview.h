#pragma once

// Qt
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class WebView;
class User;

/// The bridge between the contacts panel and the presence grid page
/// ("qrc:/web/grid/gridview.html"), published on the page's web channel as
/// "GridView". The panel feeds users into the page; the page calls back for
/// clicks, double clicks, the context menu and call-transfer drops. Also the
/// mappings of a user to the values the grid and the chat side panel draw.
class GridView final : public QObject
{
    Q_OBJECT

public:
    /// The view is driven, not owned. Grid mode comes from "grid_view3".
    explicit GridView(WebView *view, QObject *parent = nullptr);
    ~GridView() override;

    /// Publishes this object as "GridView" and loads the grid page into the view.
    void Load();

    void SetGridMode(bool grid) { m_gridMode = grid; }
    bool GetGridMode() const { return m_gridMode; }

    /// All users at once (grid mode only).
    void UpdateUsers(const QList<User *> &users);
    /// One user's tile, made or updated (grid mode only; never the own user).
    void UpdateUser(User *user);
    void ClearUsers();
    void HideUser(const QString &extension);
    void HideAll();
    /// Orders the tiles by "sort_contacts_by_status" (grid mode only).
    void Sort();
    /// A drag entered the grid with this text; the page shows the transfer overlay for calls.
    void OnDropTransferEntered(const QString &text);
    void OnDropTransferFinished();
    /// Hands the page's selected extensions (" | " joined) to the callback.
    void GetSelectedExtensionsString(const std::function<void(const QString &)> &callback);
    /// Enter in the grid: the double-click action on the first selected tile.
    void OpenFirstSelected();

    /// The JSON array of user records the page's updateUsers takes.
    static QString UsersJson(const QList<User *> &users);
    /// A text as a script string literal (JSON form: every quote, back slash,
    /// line break and U+2028/U+2029 escaped).
    static QString ScriptString(const QString &text);

    /// Chat status: 1 online, 2 away, 3 do not disturb, 4 busy, 0 offline,
    /// 5 no presence mark.
    static int GetJabberStatus(const User *user);
    /// Phone status: 4 phone DND, else from the extension hint (0 offline,
    /// 1 idle, 2 on a call, 3 ringing).
    static int GetPhoneStatus(const User *user);
    /// The avatar URL: the blocked image, the avatar file, or the default
    /// image for online and offline users (paths relative to the pages).
    static QString GetAvatarPath(const User *user);

public slots:
    void OnClick(QString ext, int origin);
    void OnDoubleClick(QString ext);
    void OnRightClick(QString selection, QString x, QString y);
    void Transfer(QString ext, QString data, int type, QString x, QString y);
    void Debug(QString text);
    void OnDropTimer();

private:
    void Run(const QString &script);

    QPointer<WebView> m_view;
    bool m_gridMode = false;
    QMap<QString, QString> m_drop;
};
