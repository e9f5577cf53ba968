#pragma once

// Qt
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace testkit {

/// Records every signal an object emits, in order, as its name and arguments:
/// "userChanged(101)", "directoryLoaded(true)", "usersChanged()". Arguments of
/// types QVariant cannot show are written as their type name. Tests read what
/// an engine announced without any window.
class SignalRecorder final : public QObject
{
public:
    explicit SignalRecorder(QObject *sender);
    ~SignalRecorder() override;

    struct Emission {
        QString name;
        QVariantList arguments;
        /// "name(arg1,arg2)".
        QString text;
    };

    /// Every emission so far, as text.
    QStringList Texts() const;
    /// The emissions of one signal, as text ("userChanged(101)").
    QStringList Texts(const QString &name) const;
    /// The emissions of one signal.
    QList<Emission> Of(const QString &name) const;
    /// How often a signal was emitted.
    int Count(const QString &name) const;
    /// Emissions since the mark (see Mark()), as text.
    QStringList TextsSinceMark() const;
    /// Emissions of one signal since the mark, as text.
    QStringList TextsSinceMark(const QString &name) const;
    /// Remembers the current position; TextsSinceMark reads from there.
    void Mark() { m_mark = m_emissions.size(); }
    void Clear()
    {
        m_emissions.clear();
        m_mark = 0;
    }

    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override;

private:
    QObject *m_sender;
    QList<int> m_signalIndexes;
    QList<Emission> m_emissions;
    int m_mark = 0;
};

} // namespace testkit
