#include "core/phone/phone.h"

Phone *gPhone = nullptr;

Phone::Phone(QObject *parent)
    : QObject(parent)
{
    gPhone = this;
}

Phone::~Phone() = default;
