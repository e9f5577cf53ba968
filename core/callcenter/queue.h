#pragma once

// Qt
#include <QString>

/// A call-centre queue of the PBX configuration.
struct Queue final {
    QString name;
    QString number;
};
