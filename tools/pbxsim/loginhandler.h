#pragma once

// Qt
#include <QJsonObject>

class Company;

/// Answers the login request ("auth") from the company's accounts.
///
/// Outcome fields of an account:
///   "update_required" true            -> 163 "Please update your client."
///   wrong password or unknown e-mail   -> 110 "Invalid credentials."
///   "password_change_required" true    -> 104 until a request carries
///                                         "new_password"; that one changes the
///                                         password and adds "pass_updated" 1
///   request "editions_only" 1          -> success with the editions, nothing else checked
///   request "edition" not in "roles"   -> 102 "Role not granted."
///   "logged_in_elsewhere" N            -> 103 for the next N requests without
///                                         "logout_user_device" or "force_login";
///                                         "logout_user_device" gives 103 while
///                                         "takeover_needs_force" is true, else
///                                         success; "force_login" always succeeds
///   "protocol_version"                 -> the reply's "protocol_version" (null: left out)
class LoginHandler final
{
public:
    explicit LoginHandler(Company *company);

    /// The reply to one login request; loggedIn tells whether the connection
    /// is now logged in (a roles-only login is not). The account may change
    /// (new password, take-over counters).
    QJsonObject Handle(const QJsonObject &request, bool *loggedIn);

private:
    Company *const m_company;
};
