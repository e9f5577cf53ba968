#pragma once

// Qt
#include <QString>

/// The user name and password (one value) of the phone's push and
/// state-polling interfaces, which the configuration dialog writes into the
/// phone: kept in the keyring under "global/polycom_api_credential", "wendel"
/// when none is kept. A value that an earlier version left in the settings
/// store under "polycom_api_credential" moves into the keyring the first time
/// it is read. Never written to a log.
QString PolycomApiCredential();
