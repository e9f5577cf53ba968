/*
 * Builds a call leg of the given kind that has no owner yet, since callUid starts empty.
 */
#include "core/phone/devcall.h"

DevCall::DevCall(Type legType)
    : type(legType)
{
}

DevCall::~DevCall() = default;
