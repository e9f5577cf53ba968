/*
 * Opens information boxes without blocking the caller. Each box has no parent and is freed through
 * its finished signal, which leads to the slot below.
 */
#include "ui/common/messageboxdispatcher.h"

#include "core/base/globals.h"

// Qt
#include <QMessageBox>

MessageBoxDispatcher *g_pMessageBox = nullptr;

MessageBoxDispatcher::MessageBoxDispatcher(QObject *parent)
    : QObject(parent)
{
    g_pMessageBox = this;
}

MessageBoxDispatcher::~MessageBoxDispatcher()
{
    if (g_pMessageBox == this)
        g_pMessageBox = nullptr;
}

void MessageBoxDispatcher::showInformationMessage(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(tavelo::kDisplayName), text,
                                QMessageBox::Ok, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The box frees itself by this connection, so the dispatcher must outlive the boxes it shows.
    connect(box, &QMessageBox::finished, this, &MessageBoxDispatcher::finished);
    box->setModal(false);
    box->show();
}

void MessageBoxDispatcher::finished(int result)
{
    // deleteLater, because the box is still emitting the signal.
    Q_UNUSED(result)
    if (QObject *box = sender())
        box->deleteLater();
}
