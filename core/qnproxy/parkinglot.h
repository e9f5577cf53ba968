#pragma once

// Qt
#include <QString>

/// A call parking lot of the PBX: name, parking extension, first and last slot.
struct ParkingLot final {
    QString name;
    QString ext;
    uint start = 0;
    uint end = 0;
};
