#pragma once

// Qt
#include <QObject>
#include <QPointer>

/// The deletion of a window that runs modal loops (boxes, dialogs, menus,
/// file dialogs) or a drag of its own: the code after such a loop still runs
/// on the window, and its children made on the stack for the loop would be
/// freed twice if the window went during it. An end asked for meanwhile
/// waits: the window is deleted (later, by the event loop) once the last
/// loop has returned, and the code after a loop learns that it should leave
/// things alone.
class DeferredDelete final
{
public:
    explicit DeferredDelete(QObject *owner)
        : m_owner(owner)
    {
    }

    /// Asks for the owner's deletion: at once (by the event loop) when nothing
    /// holds it, else when the last hold ends.
    void Request()
    {
        m_requested = true;
        DeleteWhenFree();
    }
    bool Requested() const { return m_requested; }

    /// Something the owner runs that must end before it goes starts or ends.
    void Hold() { ++m_holds; }
    void Release()
    {
        --m_holds;
        DeleteWhenFree();
    }

    /// Holds the owner for the life of the scope: around one modal loop.
    class Scope final
    {
    public:
        explicit Scope(DeferredDelete &deletion)
            : m_owner(deletion.m_owner)
            , m_deletion(&deletion)
        {
            deletion.Hold();
        }
        ~Scope()
        {
            // The owner went anyway (its parent was deleted): nothing is left to release.
            if (m_owner)
                m_deletion->Release();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        /// The owner's end was asked for while the loop ran.
        bool ended() const { return !m_owner || m_deletion->Requested(); }

    private:
        QPointer<QObject> m_owner;
        DeferredDelete *m_deletion;
    };

private:
    void DeleteWhenFree()
    {
        if (m_requested && m_holds == 0 && m_owner)
            m_owner->deleteLater();
    }

    QPointer<QObject> m_owner;
    int m_holds = 0;
    bool m_requested = false;
};
