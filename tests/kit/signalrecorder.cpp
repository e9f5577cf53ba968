/*
 * Connects the signals that the sender's class adds to QObject to made-up slot ids of this object.
 * Qt delivers an emission to qt_metacall, which maps the id back to the signal and turns the raw
 * arguments into an Emission. The queries read that list in order of emission, optionally from the
 * mark on.
 */
#include "tests/kit/signalrecorder.h"

// Qt
#include <QMetaMethod>
#include <QMetaType>

namespace testkit {

namespace {

// Maps, lists, invalid values and types without a string conversion show as their type name, so a
// signal loaded with a map reads "loaded(QVariantMap)".
QString ArgumentText(const QVariant &value, int type, const QByteArray &typeName)
{
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isValid() && value.canConvert<QString>() && type != QMetaType::QVariantMap
        && type != QMetaType::QVariantList)
        return value.toString();
    return QString::fromLatin1(typeName);
}

} // namespace

SignalRecorder::SignalRecorder(QObject *sender)
    : m_sender(sender)
{
    // This is the sender's class at this moment, so the sender must be fully constructed or
    // signals of its derived class are missed.
    const QMetaObject *meta = sender->metaObject();
    // One slot id per signal, past the ids of this object's own methods.
    const int base = metaObject()->methodCount();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        // QObject's own signals tell nothing about the engine.
        if (i < QObject::staticMetaObject.methodCount())
            continue;
        // With a base of 5 and two signals kept so far, the next gets slot 7. On emission
        // QObject::qt_metacall takes the 5 off again, leaving 2, its position in m_signalIndexes.
        const int slot = base + m_signalIndexes.size();
        m_signalIndexes.append(i);
        // A direct connection records within the emit itself, which keeps the order and reads the
        // arguments while their pointers are valid.
        QMetaObject::connect(sender, i, this, slot, Qt::DirectConnection);
    }
}

SignalRecorder::~SignalRecorder() = default;

int SignalRecorder::qt_metacall(QMetaObject::Call call, int id, void **arguments)
{
    id = QObject::qt_metacall(call, id, arguments);
    // A negative id means QObject has already handled the call.
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id >= m_signalIndexes.size())
        return id - m_signalIndexes.size();

    const QMetaMethod method = m_sender->metaObject()->method(m_signalIndexes.at(id));
    Emission emission;
    emission.name = QString::fromLatin1(method.name());
    QStringList texts;
    for (int i = 0; i < method.parameterCount(); ++i) {
        const int type = method.parameterType(i);
        QVariant value;
        // arguments[0] is reserved for the return value, so parameter i is at i + 1. QVariant
        // copies it, so the record outlasts the emit. A type unknown to the meta-type system
        // leaves an invalid value that keeps the later arguments in position.
        if (type != QMetaType::UnknownType && type != QMetaType::Void)
            value = QVariant(type, arguments[i + 1]);
        emission.arguments.append(value);
        texts.append(ArgumentText(value, type, method.parameterTypes().at(i)));
    }
    emission.text = emission.name + QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')');
    m_emissions.append(emission);
    return -1;
}

QStringList SignalRecorder::Texts() const
{
    QStringList texts;
    for (const Emission &emission : m_emissions)
        texts.append(emission.text);
    return texts;
}

QStringList SignalRecorder::Texts(const QString &name) const
{
    QStringList texts;
    for (const Emission &emission : m_emissions) {
        if (emission.name == name)
            texts.append(emission.text);
    }
    return texts;
}

QList<SignalRecorder::Emission> SignalRecorder::Of(const QString &name) const
{
    QList<Emission> found;
    for (const Emission &emission : m_emissions) {
        if (emission.name == name)
            found.append(emission);
    }
    return found;
}

int SignalRecorder::Count(const QString &name) const
{
    return Of(name).size();
}

QStringList SignalRecorder::TextsSinceMark() const
{
    QStringList texts;
    // With a mark of 3 and five emissions, entries 3 and 4 are returned; without newer emissions
    // the list is empty.
    for (int i = m_mark; i < m_emissions.size(); ++i)
        texts.append(m_emissions.at(i).text);
    return texts;
}

QStringList SignalRecorder::TextsSinceMark(const QString &name) const
{
    QStringList texts;
    for (int i = m_mark; i < m_emissions.size(); ++i) {
        if (m_emissions.at(i).name == name)
            texts.append(m_emissions.at(i).text);
    }
    return texts;
}

} // namespace testkit
