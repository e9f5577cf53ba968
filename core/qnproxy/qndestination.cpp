#include "core/qnproxy/qndestination.h"

QNDestination::QNDestination(const QString &destinationName, const QString &destinationNumber, DestinationType kind)
    : type(kind)
    , name(destinationName)
    , number(destinationNumber)
{
}
