#pragma once

// Qt
#include <QString>

// std
#include <condition_variable>
#include <mutex>
#include <thread>

class SipStackFactory;

/// The SIP stack's module (libtavelo_sipstack, next to the library that
/// holds this code): liblinphone and the many libraries below it are loaded
/// with it, at run time and into a scope of their own, instead of at the
/// program's start. It is loaded once per run, either on a thread of its own
/// (PrepareInBackground, when a login starts)
/// or when a stack is first needed; a load under way is waited for.
class SipModule
{
public:
    static SipModule &instance();

    SipModule(const SipModule &) = delete;
    SipModule &operator=(const SipModule &) = delete;

    /// The module's file: libtavelo_sipstack.so in the folder of the library
    /// (or program) that holds this code.
    QString Path() const;
    /// Another file for the module (tests); no effect once a module is loaded.
    /// A failed load may be tried again with another file.
    void SetPath(const QString &path);

    /// Loads the module and prepares its factory on a thread of its own,
    /// unless that is done or under way; returns at once.
    void PrepareInBackground();
    /// The module's factory, loaded and prepared on this thread unless that
    /// is done already (a load under way on another thread is waited for).
    /// Null, with the reason in errorText, when the module cannot be loaded.
    SipStackFactory *Factory(QString *errorText = nullptr);
    /// Whether the module is loaded and prepared (never waits).
    bool IsLoaded() const;

    /// The level of the stack's lines that reach the SIP channel; a module
    /// loaded later takes the last one given.
    void SetLogLevel(int level);

private:
    SipModule() = default;
    ~SipModule();

    enum class State { Idle, Loading, Loaded, Failed };
    /// Loads and prepares the module from path (no lock held); the factory, or null with the reason.
    static SipStackFactory *Load(const QString &path, int logLevel, QString *errorText);
    /// Stores the outcome of a load and wakes whoever waits for it.
    void Finish(SipStackFactory *factory, const QString &error);

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Idle;
    SipStackFactory *m_factory = nullptr;
    QString m_error;
    QString m_path;
    int m_logLevel = 3;
    std::thread m_thread;
};
