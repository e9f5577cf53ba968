// The web module: its one exported function hands the program the factory
// of its page views.

#include "ui/common/qtavelowebview.h"
#include "ui/common/webengineadapter.h"
#include "ui/common/webmodulefactory.h"

// Qt
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

class WebEngineFactory final : public WebModuleFactory
{
public:
    WebViewEngine *CreateView(QWidget *parent, Kind kind, QObject *profileObject, WebViewClient *client) override
    {
        auto *profile = qobject_cast<QWebEngineProfile *>(profileObject);
        if (kind == Kind::Program)
            return new WebEngineAdapter<QTaveloWebView>(client, parent, profile);
        // The plain page is the engine's own, in its default profile.
        return new WebEngineAdapter<QWebEngineView>(client, parent);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) WebModuleFactory *tavelo_web_factory(int interfaceVersion)
{
    if (interfaceVersion != WebModuleFactory::kInterfaceVersion)
        return nullptr;
    // The module is never unloaded: the factory lasts for the run.
    static WebEngineFactory factory;
    return &factory;
}
