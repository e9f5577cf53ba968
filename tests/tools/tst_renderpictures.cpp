// tools/pictures (renderpictures): drawing the pictures again with nothing
// changed leaves every file as it was (its time too), so the resource
// compiler's step and what links its output do not run again; a changed
// drawing changes its own picture only.

#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

bool Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray Drawing(const char *colour)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                      "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"") +
           colour + "\"/></svg>";
}

/// Runs renderpictures on the drawings; its exit code.
int Render(const QString &source, const QString &output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pictures/renderpictures")),
                  {QStringLiteral("pictures"), source, source + QStringLiteral("/pictures.qrc"), output});
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestRenderPictures final : public QObject
{
    Q_OBJECT

private slots:
    void unchangedPicturesKeepTheirTime();
};

void TestRenderPictures::unchangedPicturesKeepTheirTime()
{
    const QString source = testkit::TestEnvironment::NewFolder(QStringLiteral("drawings"));
    const QString output = testkit::TestEnvironment::NewFolder(QStringLiteral("pictures"));
    QVERIFY(Write(source + QStringLiteral("/pictures.qrc"),
                  "<RCC>\n  <qresource prefix=\"/\">\n    <file>icons/red.png</file>\n"
                  "    <file>icons/blue.png</file>\n    <file>icons/plain.svg</file>\n  </qresource>\n</RCC>\n"));
    QVERIFY(Write(source + QStringLiteral("/icons/red.svg"), Drawing("#d00000")));
    QVERIFY(Write(source + QStringLiteral("/icons/blue.svg"), Drawing("#0000d0")));
    QVERIFY(Write(source + QStringLiteral("/icons/plain.svg"), Drawing("#00d000")));
    QCOMPARE(Render(source, output), 0);
    const QStringList files{QStringLiteral("icons/red.png"), QStringLiteral("icons/blue.png"),
                            QStringLiteral("icons/plain.svg"), QStringLiteral("pictures.qrc")};
    // Every output an hour old: a file written again would be newer.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &name : files) {
        QFile file(output + QLatin1Char('/') + name);
        QVERIFY2(file.open(QIODevice::ReadWrite), qPrintable(name));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    auto written = [&](const QString &name) {
        return QFileInfo(output + QLatin1Char('/') + name).lastModified() > old.addSecs(60);
    };

    // Nothing changed: nothing is written.
    QCOMPARE(Render(source, output), 0);
    for (const QString &name : files)
        QVERIFY2(!written(name), qPrintable(name));

    // One drawing changed: its picture alone is new.
    QVERIFY(Write(source + QStringLiteral("/icons/blue.svg"), Drawing("#00a0f0")));
    QCOMPARE(Render(source, output), 0);
    QVERIFY(written(QStringLiteral("icons/blue.png")));
    for (const QString &name : {files.at(0), files.at(2), files.at(3)})
        QVERIFY2(!written(name), qPrintable(name));
}

TAVELO_TEST_MAIN(TestRenderPictures)
#include "tst_renderpictures.moc"
