#pragma once

// Qt
#include <QJsonObject>
#include <QString>

/// Makes company files for the simulator: a directory of generated users
/// with realistic names (non-ASCII ones among them, such as "Zoë", "Łukasz",
/// "José" and CJK names), departments, mobile numbers, avatars, hints, a
/// few suspended or hidden extensions, rooms, IVRs, DID ranges, queues,
/// pause reasons, caller IDs, the system configuration (with the chat domain
/// "tavelo.test") and the account's other clients (one of them a "helper"),
/// plus the account "demo@tavelo.test" / "demo" on extension 100, the first
/// user, whose PBX host is 127.0.0.1.
class CompanyGenerator final
{
public:
    /// A company of `users` users (extensions 100, 101, ...). The same count
    /// and seed always give the same company.
    static QJsonObject Generate(int users, quint32 seed = 20240611u);
    /// The company with an account for every colleague of its directory as
    /// well (after the demo account, which stays first): each colleague's
    /// PBX login (their e-mail, the password "pw-EXTENSION") and SIP secret
    /// "sip-EXTENSION", which is also their chat password; what a company
    /// whose colleagues all use the chat has.
    static QJsonObject WithColleagueAccounts(QJsonObject company);
    /// Writes a company file (indented JSON, UTF-8); false with a reason.
    static bool Write(const QJsonObject &company, const QString &path, QString *error);
};
