#pragma once

// Qt
#include <QString>

class WebModuleFactory;

/// The web module (libtavelo_web, next to the library that holds this code):
/// the web engine and its libraries are loaded with it, at run time and into
/// a scope of their own, when the first page is to be shown, instead of at
/// the program's start. It is loaded once per run, on the GUI thread; a
/// module that cannot be loaded is not tried again (the reason goes to the
/// log once) unless another file is given.
class WebModule
{
public:
    static WebModule &instance();

    WebModule(const WebModule &) = delete;
    WebModule &operator=(const WebModule &) = delete;

    /// The module's file: libtavelo_web.so in the folder of the library (or
    /// program) that holds this code.
    QString Path() const;
    /// Another file for the module (tests); no effect once a module is
    /// loaded. A failed load may be tried again with another file.
    void SetPath(const QString &path);

    /// The module's factory, loaded unless that is done already; null, with
    /// the reason in errorText, when the module cannot be loaded.
    WebModuleFactory *Factory(QString *errorText = nullptr);
    /// Whether the module is loaded (never loads it).
    bool IsLoaded() const { return m_state == State::Loaded; }

private:
    WebModule() = default;
    ~WebModule() = default;

    enum class State { Idle, Loaded, Failed };
    /// Loads the module from path; its factory, or null with the reason.
    static WebModuleFactory *Load(const QString &path, QString *errorText);

    State m_state = State::Idle;
    WebModuleFactory *m_factory = nullptr;
    QString m_error;
    QString m_path;
};
