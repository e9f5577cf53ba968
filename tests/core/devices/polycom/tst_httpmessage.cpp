// The assembly of the phone's HTTP requests from the reads of a connection.

#include "core/devices/polycom/httpmessage.h"
#include "tests/kit/testmain.h"

class TestHttpMessage final : public QObject
{
    Q_OBJECT

private slots:
    void assembly_data();
    void assembly();
    void boundsCloseTheRequest();
    void bytesAfterANulStillCount();
};

void TestHttpMessage::assembly_data()
{
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("post");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("answers");

    const QString head200 = "POST /notification HTTP/1.1\r\nContent-Length: 200\r\n\r\n";
    const QString body200(200, QLatin1Char('x'));
    QTest::newRow("headers first, body later") << QStringList{head200, body200} << true << 1 << body200
                                               << QStringList{"", ""};
    QTest::newRow("body still short") << QStringList{head200, body200.left(150)} << false << 1 << body200.left(150)
                                      << QStringList{"", ""};
    QTest::newRow("whole request in one read")
        << QStringList{"POST / HTTP/1.1\r\ncontent-length: 3\r\n\r\nabc"} << true << 1 << "abc" << QStringList{""};
    // The phone may name the header in any case; the body it announces is waited for.
    QTest::newRow("lower-case length, body later")
        << QStringList{"POST / HTTP/1.1\r\ncontent-length: 3\r\n\r\n", "ab"} << false << 1 << "ab"
        << QStringList{"", ""};
    QTest::newRow("upper-case length, body later")
        << QStringList{"POST / HTTP/1.1\r\nCONTENT-LENGTH: 3\r\n\r\n", "ab", "c"} << true << 1 << "abc"
        << QStringList{"", "", ""};
    QTest::newRow("headers in two reads")
        << QStringList{"POST / HTTP/1.1\r\nConte", "nt-Length: 3\r\n\r\nabc"} << true << 1 << "abc"
        << QStringList{"", ""};
    QTest::newRow("expect 100-continue before the body")
        << QStringList{"POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n", "ok"} << true << 1
        << "ok" << QStringList{"HTTP/1.1 100 Continue\r\n\r\n", ""};
    QTest::newRow("post without a length") << QStringList{"POST / HTTP/1.1\r\n\r\n<a/>"} << true << 1 << "<a/>"
                                           << QStringList{""};
    QTest::newRow("longer body than declared") << QStringList{"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcd"}
                                               << true << 1 << "abcd" << QStringList{""};
    QTest::newRow("get is complete and never posts")
        << QStringList{"get /polling HTTP/1.1\r\nContent-Length: 9\r\n\r\n"} << true << 0 << "" << QStringList{""};
}

void TestHttpMessage::assembly()
{
    QFETCH(QStringList, reads);
    QFETCH(bool, complete);
    QFETCH(int, post);
    QFETCH(QString, body);
    QFETCH(QStringList, answers);
    HttpMessage message;
    QStringList sent;
    for (const QString &read : reads) {
        QString answer = QStringLiteral("stale");
        PrepareHTTPMessage(message, read.toLatin1(), answer);
        sent << answer;
    }
    QCOMPARE(sent, answers);
    QCOMPARE(message.complete, complete);
    QCOMPARE(message.post, post);
    QCOMPARE(message.body, body);
    QVERIFY(!message.tooLarge);
}

void TestHttpMessage::boundsCloseTheRequest()
{
    HttpMessage endless;
    QString answer;
    PrepareHTTPMessage(endless, QByteArray(HttpMessage::kMaxHeaderBytes + 1, 'h'), answer);
    QVERIFY(endless.tooLarge);

    HttpMessage declared;
    PrepareHTTPMessage(declared, "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", answer);
    QVERIFY(declared.tooLarge);

    HttpMessage grown;
    PrepareHTTPMessage(grown, "POST / HTTP/1.1\r\n\r\n", answer);
    QVERIFY(grown.complete);
    PrepareHTTPMessage(grown, QByteArray(int(HttpMessage::kMaxBodyBytes) + 1, 'b'), answer);
    QVERIFY(grown.tooLarge);
}

void TestHttpMessage::bytesAfterANulStillCount()
{
    // The text stops at each read's NUL, but the declared length is reached
    // by the bytes: the request ends instead of waiting for ever.
    struct Case {
        const char *name;
        QList<QByteArray> reads;
        QString body;
    };
    const QList<Case> cases{
        {"NUL in the read with the headers",
         {QByteArray("POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\nab\0cde", 44)},
         "ab"},
        {"NUL in a later read", {"POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\nab", QByteArray("c\0def", 5)}, "abc"},
        {"read of NULs only", {"POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n", QByteArray(4, '\0')}, ""},
    };
    for (const Case &c : cases) {
        HttpMessage message;
        QString answer;
        for (const QByteArray &read : c.reads)
            PrepareHTTPMessage(message, read, answer);
        QVERIFY2(message.complete, c.name);
        QCOMPARE(message.body, c.body);
        QVERIFY(!message.tooLarge);
    }

    HttpMessage flooded;
    QString answer;
    PrepareHTTPMessage(flooded, "POST / HTTP/1.1\r\n\r\n", answer);
    PrepareHTTPMessage(flooded, QByteArray(int(HttpMessage::kMaxBodyBytes) + 1, '\0'), answer);
    QVERIFY(flooded.tooLarge);
}

TAVELO_TEST_MAIN(TestHttpMessage)
#include "tst_httpmessage.moc"
