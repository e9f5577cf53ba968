// The notice that passwords cannot be remembered, on a desktop without a
// keyring service: it comes over the window whose action caused it and can be
// answered there, also while that window is modal (Preferences), and it stays
// when that window closes right after.

#include "core/base/loginsecrets.h"
#include "core/base/secretstore.h"
#include "tests/kit/nokeyring.h"
#include "core/base/settings.h"
#include "tests/kit/testmain.h"
#include "tests/kit/unexpectedboxwatch.h"

// Qt
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace {

QMessageBox *Notice()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("keyringNotice") && widget->isVisible())
            return qobject_cast<QMessageBox *>(widget);
    }
    return nullptr;
}

/// Clicks the notice's OK as the pointer does, through its window (input to
/// a window that a modal one blocks goes nowhere).
void ClickOk(QMessageBox *notice)
{
    QAbstractButton *ok = notice->button(QMessageBox::Ok);
    const QPoint at = ok->mapTo(notice, ok->rect().center());
    QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TestKeyringNotice final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noticeComesOverTheModalWindowThatCausedIt();

private:
    testkit::NoKeyring m_none;
};

void TestKeyringNotice::init()
{
    testkit::TestEnvironment::ClearSettings();
    SecretStore::setInstance(&m_none);
    ResetKeyringNotice();
}

void TestKeyringNotice::cleanup()
{
    if (QMessageBox *notice = Notice())
        delete notice;
    SecretStore::setInstance(nullptr);
    ForgetSecretsInMemory();
    ResetKeyringNotice();
}

void TestKeyringNotice::noticeComesOverTheModalWindowThatCausedIt()
{
    // A window that is modal while open (as Preferences is), whose OK stores
    // a password and then closes it.
    auto preferences = std::make_unique<QDialog>();
    preferences->setObjectName(QStringLiteral("preferences"));
    auto *layout = new QVBoxLayout(preferences.get());
    auto *password = new QLineEdit(preferences.get());
    auto *ok = new QPushButton(QStringLiteral("OK"), preferences.get());
    layout->addWidget(password);
    layout->addWidget(ok);
    bool closeAfterStoring = false;
    connect(ok, &QPushButton::clicked, preferences.get(), [&] {
        StoreLoginSecret(QString(), QStringLiteral("crm_password"), password->text());
        if (closeAfterStoring)
            preferences->accept();
    });

    // Stored while the window is open: the notice comes over it, and it is
    // answered there while the window is still modal.
    QPointer<QMessageBox> seen;
    bool answered = false;
    const auto whileOpen = [&] {
        QVERIFY(QTest::qWaitForWindowActive(preferences.get()));
        password->setText(QStringLiteral("crm-secret"));
        ok->click();
        seen = Notice();
        QVERIFY(seen);
        testkit::UnexpectedBoxWatch::Handled(seen);
        QVERIFY(seen->windowHandle());
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(preferences.get()));
        QTRY_VERIFY(seen->isActiveWindow());
        // The display keeps it over that window.
        const QWindow *over = seen->windowHandle()->transientParent();
        ClickOk(seen);
        QTRY_VERIFY(!seen || !seen->isVisible());
        QCOMPARE(over, preferences->windowHandle());
        answered = true;
    };
    QTimer::singleShot(0, preferences.get(), [&] {
        whileOpen();
        preferences->reject();
    });
    preferences->exec();
    QVERIFY(answered);
    QVERIFY(KeyringNoticeShown());

    // Stored by the OK that closes the window: the notice outlives it.
    ResetKeyringNotice();
    closeAfterStoring = true;
    QTimer::singleShot(0, preferences.get(), [&] {
        QVERIFY(QTest::qWaitForWindowActive(preferences.get()));
        password->setText(QStringLiteral("crm-secret-2"));
        ok->click();
    });
    preferences->exec();
    QCOMPARE(preferences->result(), int(QDialog::Accepted));
    preferences.reset();
    QMessageBox *notice = Notice();
    QVERIFY(notice);
    testkit::UnexpectedBoxWatch::Handled(notice);
    QCOMPARE(notice->text(), QStringLiteral("No keyring service is available on this desktop, so your password "
                                            "cannot be remembered. You will have to enter it again next time."));
    QPointer<QMessageBox> guard(notice);
    ClickOk(notice);
    QTRY_VERIFY(!guard);
    // Nothing of the password reached the settings.
    QVERIFY(!GetSettingsValue(QStringLiteral("crm_password")).isValid());
}

TAVELO_TEST_MAIN(TestKeyringNotice)
#include "tst_keyringnotice.moc"
