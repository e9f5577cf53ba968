#pragma once

// Qt
#include <QJsonObject>
#include <QString>

class Company;

/// The PBX's side of the client's account set-up: the account's mobile
/// numbers ("cmd_get_mobile_phones", "cmd_set_mobile_phones", for the
/// logged-in extension) and the credentials of a profile of the previous
/// client version ("cmd_migration_credentials", answered on a connection
/// without login). Every other request before a login is refused with
/// "Authorization required".
class AccountSetup final
{
public:
    explicit AccountSetup(Company *company);

    /// Whether the action is one of the three above.
    static bool Handles(const QString &action);
    /// Whether a connection that has not logged in may send the action.
    static bool AllowedWithoutLogin(const QString &action);

    /// The reply to one of the three actions, for the requester's extension
    /// (empty without login).
    QJsonObject Handle(const QString &action, const QJsonObject &request, const QString &extension);
    /// The refusal of a request sent before a login.
    QJsonObject RefuseWithoutLogin(const QString &action, const QJsonObject &request) const;

    /// The most mobile numbers an account keeps.
    static constexpr int kMaxMobilePhones = 20;

private:
    Company *m_company;
};
