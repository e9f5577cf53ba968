#include "tests/kit/testenvironment.h"

#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/settings.h"
#include "tests/kit/testsupervisor.h"
#include "tests/kit/unexpectedboxwatch.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUuid>
#include <QWidget>

// POSIX
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

namespace {
QString g_home;

void setEnv(const char *name, const QString &value)
{
    qputenv(name, value.toLocal8Bit());
}

void removeHome()
{
    if (!g_home.isEmpty() && qEnvironmentVariableIsEmpty("TAVELO_KEEP_TEST_HOME"))
        QDir(g_home).removeRecursively();
}

/// Keeps the graphics stack's libraries (Mesa's GLX and DRI drivers and what
/// they load) in memory until the process ends. Qt and SDL unload the driver
/// with their last context, and the leak check at exit could then no longer
/// name the library an allocation came from: the suppressions name them
/// (tests/lsan.supp), and the stacks can stay short, which keeps the
/// sanitizer's cost per allocation low.
void PinGraphicsLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const char *path = info->dlpi_name;
            if (!path || !*path)
                return 0;
            for (const char *part : {"/dri/", "libGLX_mesa.", "libEGL_mesa.", "libglapi.", "libgallium", "libLLVM"}) {
                if (std::strstr(path, part)) {
                    // Only a library already loaded; the handle is kept on purpose.
                    dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                    break;
                }
            }
            return 0;
        },
        nullptr);
}
} // namespace

void TestEnvironment::Prepare()
{
    SuperviseTestProgram();
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/tavelo-test-XXXXXX";
    char *made = ::mkdtemp(pattern.data());
    if (!made)
        qFatal("cannot create a temporary HOME");
    g_home = QString::fromLocal8Bit(made);
    const QString runtime = g_home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    for (const char *sub : {"/cache", "/config", "/data"})
        QDir().mkpath(g_home + QLatin1String(sub));
    setEnv("HOME", g_home);
    setEnv("XDG_RUNTIME_DIR", runtime);
    setEnv("XDG_CACHE_HOME", g_home + QStringLiteral("/cache"));
    setEnv("XDG_CONFIG_HOME", g_home + QStringLiteral("/config"));
    setEnv("XDG_DATA_HOME", g_home + QStringLiteral("/data"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setEnv("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    setEnv("QT_QUICK_BACKEND", QStringLiteral("software"));
    if (::geteuid() == 0)
        setEnv("QTWEBENGINE_DISABLE_SANDBOX", QStringLiteral("1"));
    // No keyring in tests: secrets stay in memory.
    setEnv("TAVELO_SECRET_STORE", QStringLiteral("memory"));
    // No session bus either: keep Qt from trying to start one.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::atexit(removeHome);
}

void TestEnvironment::AfterApplication()
{
    // The engines not built yet keep what they were asked to do, for the tests to read.
    g_bLeastFormsRecord = true;
    g_AppSettingsFolderPath = dataFolder();
    QDir().mkpath(g_AppSettingsFolderPath);
    // A message box the test does not answer fails it instead of hanging it.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && !UnexpectedBoxWatch::instance())
        new UnexpectedBoxWatch;
    PinGraphicsLibraries();
}

QString TestEnvironment::home()
{
    return g_home;
}

QString TestEnvironment::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tavelo");
}

void TestEnvironment::ClearSettings()
{
    // Through the program's own store, which remembers what it read.
    RemoveSettingsKey(QString());
    // And the secrets a missing keyring left in memory, as a new run would.
    ForgetSecretsInMemory();
}

QString TestEnvironment::NewFolder(const QString &name)
{
    const QString path = g_home + QStringLiteral("/work/") + name + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

int TestEnvironment::Finish(int testResult)
{
    PinGraphicsLibraries();
    delete UnexpectedBoxWatch::instance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList widgets = QApplication::allWidgets();
        for (const QWidget *widget : widgets)
            left << QStringLiteral("widget %1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()),
                                                           widget->objectName());
    }
    const QObjectList children = QCoreApplication::instance()->children();
    for (const QObject *child : children) {
        // What Qt gives the application object itself.
        const QLatin1String name(child->metaObject()->className());
        if (child->inherits("QAbstractEventDispatcher") || child->inherits("QStyle") ||
            name == QLatin1String("QSessionManager") || name == QLatin1String("QGestureManager") ||
            name == QLatin1String("QDragManager"))
            continue;
        left << QStringLiteral("child of the application %1 \"%2\"").arg(name, child->objectName());
    }
    for (const QString &item : qAsConst(left))
        fprintf(stderr, "Left alive after the tests: %s\n", qPrintable(item));
    return left.isEmpty() ? testResult : 1;
}

QString TestEnvironment::BuiltProgram(const QString &relativePath)
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_BUILD_DIR")) + QLatin1Char('/') + relativePath;
}

} // namespace testkit
