/*
 * Defines construction and destruction; Qt's moc generates the signal bodies.
 */
#include "core/xmpp/rosterlistener.h"

RosterListener::RosterListener(QObject *parent)
    : QObject(parent)
{
}

RosterListener::~RosterListener() = default;
