#pragma once

// Qt
#include <QString>

/// The common start of every call leg: its kind and the id of the `Call`
/// that owns it. A plain record without virtual operations.
class DevCall
{
public:
    /// Leg kind.
    enum Type : int { SipLeg = 0, AstLeg = 1, PolycomLeg = 2 };

    explicit DevCall(Type legType);
    ~DevCall();

    DevCall(const DevCall &) = default;
    DevCall &operator=(const DevCall &) = default;

    Type type;
    /// Id of the `Call` that owns the leg; empty while no call owns it.
    QString callUid;
};
