#pragma once

// Qt
#include <QSqlDatabase>

/// The application database "sqlite" (chat-history index, SMS history, the
/// personal dialer's list), opened first when it is not open. Invalid until
/// the contact manager has added it.
QSqlDatabase appDatabase();
