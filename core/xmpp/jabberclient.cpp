#include "core/xmpp/jabberclient.h"

JabberClient::JabberClient(QObject *parent)
    : QThread(parent)
{
}

JabberClient::~JabberClient() = default;

void JabberClient::run()
{
}
