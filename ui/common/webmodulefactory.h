#pragma once

class QObject;
class QWidget;
class WebViewClient;
class WebViewEngine;

/// What the web module (libtavelo_web) offers the program: its one exported
/// function, tavelo_web_factory, hands out the module's factory. The module
/// is built from the same sources as the program; the interface version tells
/// a module of another build.
class WebModuleFactory
{
public:
    /// Changes whenever this class, WebViewEngine, WebViewClient or WebDownload change.
    static constexpr int kInterfaceVersion = 1;
    /// The name of the module's exported function.
    static constexpr const char *kEntryPoint = "tavelo_web_factory";
    /// The exported function: the factory when the module speaks this
    /// interface version, else null.
    using EntryPoint = WebModuleFactory *(*)(int interfaceVersion);

    /// The kind of page a view shows.
    enum class Kind {
        /// The program's own page: a web channel, links to the web go to the
        /// user's browser, the program's short context menu.
        Program,
        /// The engine's plain page and menu (pages of a server or a camera).
        Plain
    };

    virtual ~WebModuleFactory() = default;

    /// A view of the kind as a child of parent; profile, when given, is the
    /// engine's profile object for its page (the program's kind only). The
    /// client hears the view's events until the view is deleted.
    virtual WebViewEngine *CreateView(QWidget *parent, Kind kind, QObject *profile, WebViewClient *client) = 0;
};
