#pragma once

// gloox
#include <gloox/privacylisthandler.h>

// Qt
#include <QObject>
#include <QStringList>

namespace gloox {
class PrivacyManager;
}

/// The user's blocked contacts: the server's privacy list "blockList" (also
/// the default list), fetched after each connect and rewritten on every
/// block or unblock. Used in the XMPP thread only.
class BlockListHandler final : public QObject, public gloox::PrivacyListHandler
{
    Q_OBJECT

public:
    explicit BlockListHandler(gloox::PrivacyManager *manager);
    ~BlockListHandler() override;

    /// The blocked addresses of the copy, in order.
    QStringList getPrivacyList() const;
    /// Adds the bare address to the list or removes it, and rewrites the list.
    void blockContact(const QString &jid, bool block);

    void handlePrivacyListNames(const std::string &active, const std::string &def,
                                const gloox::StringList &lists) override;
    void handlePrivacyList(const std::string &name, const PrivacyList &items) override;
    void handlePrivacyListChanged(const std::string &name) override;
    void handlePrivacyListResult(const std::string &id, gloox::PrivacyListResult plResult) override;

signals:
    void privacyListReceived(QStringList addresses);

private:
    gloox::PrivacyManager *m_manager;
    PrivacyList m_items;
};
