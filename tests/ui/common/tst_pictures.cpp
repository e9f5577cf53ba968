// The pictures compiled into the program and the chat style's emoji: each one
// loads (the drawn ones at their size, the animations with their frames,
// the drawings without a warning of the SVG reader), and the emoji of the
// table are pictures of emoji, not the plain stand-in.
#include "tests/kit/testmain.h"
#include "ui/chat/basechatframe.h"

// Qt
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QPixmap>
#include <QRegularExpression>
#include <QtTest>

namespace {

/// The warnings of Qt's SVG reader while it is installed.
QStringList g_svgWarnings;
QtMessageHandler g_previous = nullptr;

void CollectSvgWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category).startsWith("qt.svg")) {
        g_svgWarnings.append(message);
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}

QStringList Resources(const QStringList &suffixes)
{
    QStringList found;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt's own resources are not the program's.
        if (path.startsWith(QLatin1String(":/qt-project.org")) || path.startsWith(QLatin1String(":/qtwebchannel")))
            continue;
        for (const QString &suffix : suffixes) {
            if (path.endsWith(suffix, Qt::CaseInsensitive))
                found.append(path);
        }
    }
    found.sort();
    return found;
}

} // namespace

class TestPictures final : public QObject
{
    Q_OBJECT

private slots:
    void everyPictureLoads();
    void drawingsLoadWithoutWarnings();
    void animationsHaveFrames_data();
    void animationsHaveFrames();
    void controlsAreDrawnAsSaid();
    void emojiOfTheTableArePictures_data();
    void emojiOfTheTableArePictures();
};

void TestPictures::everyPictureLoads()
{
    const QStringList pictures = Resources({QStringLiteral(".png"), QStringLiteral(".gif"), QStringLiteral(".jpg")});
    // The program's pictures, the drawn ones among them.
    QVERIFY2(pictures.size() >= 140, qPrintable(QString::number(pictures.size())));
    QVERIFY(pictures.contains(QStringLiteral(":/images2/record_new.png")));
    QStringList broken;
    for (const QString &path : pictures) {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull() || image.width() < 4 || image.height() < 4)
            broken.append(path + QStringLiteral(": ") + reader.errorString());
    }
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
}

void TestPictures::drawingsLoadWithoutWarnings()
{
    const QStringList drawings = Resources({QStringLiteral(".svg")});
    QVERIFY(drawings.contains(QStringLiteral(":/images3/voicemail_active2.svg")));
    g_svgWarnings.clear();
    g_previous = qInstallMessageHandler(CollectSvgWarnings);
    QStringList broken;
    for (const QString &path : drawings) {
        // As the windows take them: as an icon, and as a picture of a label.
        const QPixmap icon = QIcon(path).pixmap(19, 19);
        const QPixmap picture(path);
        if (icon.isNull() || picture.isNull())
            broken.append(path);
    }
    qInstallMessageHandler(g_previous);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    QVERIFY2(g_svgWarnings.isEmpty(), qPrintable(g_svgWarnings.join(QLatin1Char('\n'))));
}

void TestPictures::animationsHaveFrames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QSize>("size");

    QTest::newRow("the login's wait") << ":/images/loading.gif" << 12 << QSize(32, 32);
    QTest::newRow("the contacts synchronisation") << ":/images3/syncing.gif" << 12 << QSize(17, 17);
    QTest::newRow("the paused agent") << ":/images2/paused.gif" << 2 << QSize(16, 16);
    QTest::newRow("a talking participant") << ":/images2/tavelo_volume.gif" << 3 << QSize(16, 16);
}

void TestPictures::animationsHaveFrames()
{
    QFETCH(QString, path);
    QFETCH(int, frames);
    QFETCH(QSize, size);
    QMovie movie(path);
    QVERIFY(movie.isValid());
    QCOMPARE(movie.frameCount(), frames);
    QVERIFY(movie.jumpToFrame(0));
    const QImage first = movie.currentImage();
    QCOMPARE(first.size(), size);
    QVERIFY(movie.jumpToFrame(1));
    // The frames differ, and the animation loops.
    QVERIFY(movie.currentImage() != first);
    QCOMPARE(movie.loopCount(), -1);
}

void TestPictures::controlsAreDrawnAsSaid()
{
    // The recording controls: the record mark a red dot, stop a square, pause two bars.
    const QImage record(QStringLiteral(":/images2/record_new.png"));
    const QColor middle = record.pixelColor(record.width() / 2, record.height() / 2);
    QVERIFY2(middle.red() > 200 && middle.green() < 100 && middle.blue() < 100, qPrintable(middle.name()));

    const QImage stop = QImage(QStringLiteral(":/images2/stop_24_new.png")).convertToFormat(QImage::Format_ARGB32);
    // A light square in the middle: light from 9 to 14 across the middle row.
    for (int x = 9; x <= 14; ++x)
        QVERIFY2(qGray(stop.pixel(x, 12)) > 200, qPrintable(QString::number(x)));

    const QImage pause = QImage(QStringLiteral(":/images2/pause_24_new.png")).convertToFormat(QImage::Format_ARGB32);
    // Two light bars with a dark gap between them.
    QVERIFY(qGray(pause.pixel(9, 12)) > 200);
    QVERIFY(qGray(pause.pixel(12, 12)) < 120);
    QVERIFY(qGray(pause.pixel(14, 12)) > 200);
}

void TestPictures::emojiOfTheTableArePictures_data()
{
    QTest::addColumn<QString>("code");
    for (const char *code : {":thumbsup:", ":grin:", ":joy:", ":wink:", ":coffee:", ":smile:", ":jp:", ":one:"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestPictures::emojiOfTheTableArePictures()
{
    QFETCH(QString, code);
    QFile table(QStringLiteral(":/emoji.txt"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    QString image;
    while (!table.atEnd()) {
        const QStringList row = QString::fromLatin1(table.readLine()).trimmed().split(QLatin1Char(' '));
        if (row.size() == 2 && row.first() == code)
            image = row.last().toLower();
    }
    QVERIFY2(!image.isEmpty(), "the code is in the table");

    BaseChatFrame::SetStyleFolder(qEnvironmentVariable("TAVELO_BUILD_DIR") + QStringLiteral("/Resources/styles/chat/renkoo"));
    const QString path = BaseChatFrame::GetPathToResourceFile(image);
    BaseChatFrame::SetStyleFolder(QString());
    const QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(path));
    QCOMPARE(picture.size(), QSize(36, 36));
    // A picture of the emoji: colours of its own, not the plain disc that stands in.
    QFile placeholder(qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/resources/chat/emoji-placeholder.png"));
    QVERIFY(placeholder.open(QIODevice::ReadOnly));
    QFile drawn(path);
    QVERIFY(drawn.open(QIODevice::ReadOnly));
    QVERIFY(drawn.readAll() != placeholder.readAll());
    QHash<QRgb, int> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++colours[picture.pixel(x, y)];
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
}

TAVELO_TEST_MAIN(TestPictures)
#include "tst_pictures.moc"
