/*
 * Holds an empty init, so calling it changes nothing.
 */
#include "core/kvt.h"

void KVT::init()
{
}
