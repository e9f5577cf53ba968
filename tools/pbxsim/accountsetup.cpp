/*
 * Answers the account requests a client sends around its login, with Company as the store behind
 * them. Handle tries the migration request first, as it needs no login, then insists on an
 * extension before it reads or replaces mobile numbers. Refusals carry one of the codes below, and
 * successful replies are built by Company::Reply. No state is kept here, so the object only needs
 * the company to outlive it.
 */
#include "tools/pbxsim/accountsetup.h"

#include "tools/pbxsim/company.h"
#include "tools/pbxsim/refusal.h"

// Qt
#include <QJsonArray>
#include <QRegularExpression>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

constexpr int kNotLoggedIn = 101;
constexpr int kInvalidValue = 140;
constexpr int kMigrationRefused = 160;
constexpr int kLabelLimit = 64;

// A mobile entry as the PBX keeps it: one number and its label. Numbers the
// client enters are digits; those the PBX already holds may be written with
// "+", blanks, dashes and brackets.
bool validMobile(const QJsonValue &value)
{
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9][0-9 ()-]{0,31}$"));
    // toObject gives an empty object for other JSON types. A valid entry is {"101": "Mobile"}, the
    // number being the key and the label its value.
    const QJsonObject entry = value.toObject();
    if (!value.isObject() || entry.size() != 1)
        return false;
    const QJsonValue label = entry.begin().value();
    // The label must have 1 to 64 characters.
    return digits.match(entry.begin().key()).hasMatch() && label.isString() && !label.toString().isEmpty()
           && label.toString().size() <= kLabelLimit;
}

} // namespace

AccountSetup::AccountSetup(Company *company)
    : m_company(company)
{
}

bool AccountSetup::Handles(const QString &action)
{
    return action == str("cmd_get_mobile_phones") || action == str("cmd_set_mobile_phones")
           || action == str("cmd_migration_credentials");
}

// "auth" and "ping" are let through here although Handles does not claim them; the caller has to
// answer those two.
bool AccountSetup::AllowedWithoutLogin(const QString &action)
{
    return action == str("auth") || action == str("ping") || action == str("cmd_migration_credentials");
}

QJsonObject AccountSetup::RefuseWithoutLogin(const QString &action, const QJsonObject &request) const
{
    return Refusal(*m_company, action, request, kNotLoggedIn, str("Authorization required."));
}

QJsonObject AccountSetup::Handle(const QString &action, const QJsonObject &request, const QString &extension)
{
    if (action == str("cmd_migration_credentials")) {
        const QJsonObject *account = m_company->FindLegacyAccount(Company::ToText(request.value(str("extension"))),
                                                                  request.value(str("password")).toString());
        if (!account)
            return Refusal(*m_company, action, request, kMigrationRefused, str("Invalid extension or password."));
        return m_company->Reply(action, request,
                                {{str("email"), account->value(str("email"))},
                                 {str("password"), account->value(str("password"))}});
    }
    // An empty extension stands for a connection without login.
    if (extension.isEmpty())
        return RefuseWithoutLogin(action, request);
    if (action == str("cmd_get_mobile_phones"))
        return m_company->Reply(action, request, {{str("phones"), m_company->MobilePhones(extension)}});

    // cmd_set_mobile_phones: the whole list is checked before it replaces the old one.
    const QJsonValue phones = request.value(str("phones"));
    // A list of 20 is accepted and 21 is refused. An empty list passes and clears the numbers.
    if (!phones.isArray() || phones.toArray().size() > kMaxMobilePhones)
        return Refusal(*m_company, action, request, kInvalidValue, str("Invalid value."));
    for (const QJsonValue &entry : phones.toArray()) {
        if (!validMobile(entry))
            return Refusal(*m_company, action, request, kInvalidValue, str("Invalid value."));
    }
    // The reply is built before the list is stored, because its "success" decides whether to store
    // at all.
    QJsonObject reply = m_company->Reply(action, request, QJsonObject());
    // A reply made to fail (by the company or the control channel) changes nothing.
    if (Company::ToInt(reply.value(str("success")), 0) == 1)
        m_company->SetMobilePhones(extension, phones.toArray());
    return reply;
}
