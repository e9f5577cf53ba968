/*
 * Answers one login request by testing it against an account in a fixed order, where the first
 * failing check decides the error code. The fields that describe the PBX are put into the reply
 * before any check, so a refusal of a known account carries them too. The handler holds no login
 * state itself: a changed password and the take-over count are written through the account pointer
 * and so affect later requests. Whatever the outcome, the company's overrides for "auth" are
 * applied last, so they can replace fields set here.
 */
#include "tools/pbxsim/loginhandler.h"

#include "tools/pbxsim/company.h"

// Qt
#include <QJsonArray>
#include <QStringList>
#include <QUuid>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// The account's roles; an account without the key is a standard user.
QList<int> rolesOf(const QJsonObject &account)
{
    // The key's presence decides, not its content: an empty "roles" array gives an empty list, and
    // then a request that names an "edition" is refused with 102.
    if (!account.contains(str("roles")))
        return {6};
    QList<int> roles;
    for (const QJsonValue &role : account.value(str("roles")).toArray())
        roles.append(Company::ToInt(role, -1));
    return roles;
}

QString editionsText(const QList<int> &roles)
{
    QStringList parts;
    for (int role : roles)
        parts.append(QString::number(role));
    return parts.join(QLatin1Char(','));
}

void refuse(QJsonObject *reply, int code, const QString &message)
{
    reply->insert(str("success"), 0);
    reply->insert(str("error_code"), code);
    reply->insert(str("message"), message);
}

} // namespace

LoginHandler::LoginHandler(Company *company)
    : m_company(company)
{
}

QJsonObject LoginHandler::Handle(const QJsonObject &request, bool *loggedIn)
{
    *loggedIn = false;
    QJsonObject reply{{str("type"), str("response")}, {str("action"), str("auth")}};
    if (request.contains(str("actionid")))
        reply.insert(str("actionid"), request.value(str("actionid")));

    QJsonObject *account = m_company->FindAccount(request.value(str("email")).toString());
    if (!account) {
        refuse(&reply, 110, str("Invalid credentials."));
        m_company->ApplyReplyOverrides(str("auth"), &reply);
        return reply;
    }

    // What the PBX says about itself and the account in every reply once the account is known.
    const QList<int> roles = rolesOf(*account);
    reply.insert(str("editions"), editionsText(roles));
    reply.insert(str("quarnex_version"), m_company->quarnexVersion());
    // A null stored in the account still counts as present, so it does not fall back to the
    // company's value; the test below then leaves the field out.
    const QJsonValue protocol =
        account->contains(str("protocol_version")) ? account->value(str("protocol_version")) : m_company->protocolVersion();
    if (!protocol.isNull() && !protocol.isUndefined())
        reply.insert(str("protocol_version"), protocol);
    const QString pbxHost = account->value(str("pbx_host")).toString();
    if (!pbxHost.isEmpty())
        reply.insert(str("pbx_host"), pbxHost);

    // It captures by reference, so fields inserted after this point are in the reply when it runs.
    auto finish = [&]() {
        m_company->ApplyReplyOverrides(str("auth"), &reply);
        return reply;
    };

    // This comes before the password check, so an outdated client gets 163 even when its password
    // is wrong.
    if (Company::IsTrue(account->value(str("update_required")))) {
        refuse(&reply, 163, str("Please update your client."));
        return finish();
    }
    if (request.value(str("password")).toString() != account->value(str("password")).toString()) {
        refuse(&reply, 110, str("Invalid credentials."));
        return finish();
    }

    if (Company::IsTrue(account->value(str("password_change_required")))) {
        const QString newPassword = request.value(str("new_password")).toString();
        if (newPassword.isEmpty()) {
            refuse(&reply, 104, str("A new password is required."));
            return finish();
        }
        // The new password is stored before the role and take-over checks. A request that ends in
        // 102 or 103 below has therefore changed it already, and that refusal still carries
        // "pass_updated".
        account->insert(str("password"), newPassword);
        account->insert(str("password_change_required"), false);
        reply.insert(str("pass_updated"), 1);
    }

    // An editions-only login skips the role and take-over checks and leaves *loggedIn false, yet
    // it gets the same success fields below.
    if (!Company::IsTrue(request.value(str("editions_only")))) {
        if (request.contains(str("edition")) && !roles.contains(Company::ToInt(request.value(str("edition")), -1))) {
            refuse(&reply, 102, str("Role not granted."));
            return finish();
        }

        const int elsewhere = Company::ToInt(account->value(str("logged_in_elsewhere")), 0);
        const bool force = Company::IsTrue(request.value(str("force_login")));
        const bool logoutOther = Company::IsTrue(request.value(str("logout_user_device")));
        if (force) {
            account->insert(str("logged_in_elsewhere"), 0);
        } else if (logoutOther) {
            if (Company::IsTrue(account->value(str("takeover_needs_force")))) {
                refuse(&reply, 103, str("Your account is logged in on another device."));
                return finish();
            }
            account->insert(str("logged_in_elsewhere"), 0);
        } else if (elsewhere > 0) {
            // Each refusal uses up one count: with 2 stored, two plain requests get 103 and the
            // third succeeds.
            account->insert(str("logged_in_elsewhere"), elsewhere - 1);
            refuse(&reply, 103, str("Your account is logged in on another device."));
            return finish();
        }
        *loggedIn = true;
    }

    reply.insert(str("success"), 1);
    reply.insert(str("pin"), Company::ToText(account->value(str("pin"))));
    reply.insert(str("tenant_code"), account->value(str("tenant")).toString());
    reply.insert(str("extension"), Company::ToText(account->value(str("extension"))));
    reply.insert(str("secret"), account->value(str("secret")).toString());
    reply.insert(str("clientuuid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    reply.insert(str("qnproxy_commit"), m_company->qnproxyCommit());
    return finish();
}
