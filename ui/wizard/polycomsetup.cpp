/*
 * Keeps one process-wide callback that configures a phone: Install replaces it, and Run calls it
 * or, when it is empty, shows a notice and hands the address back.
 */
#include "ui/wizard/polycomsetup.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"

// Qt
#include <QCoreApplication>

namespace PolycomSetup {

namespace {

// The function-local static is built on first use, so Install may be called even during static
// initialisation.
Runner &installed()
{
    static Runner runner;
    return runner;
}

} // namespace

void Install(Runner runner)
{
    installed() = std::move(runner);
}

QString Run(const QString &phoneAddress, QWidget *parent)
{
    if (const Runner &runner = installed())
        return runner(phoneAddress, parent);
    MsgBoxInformation(QCoreApplication::translate("PolycomSetup",
                                                  "The Polycom phone cannot be configured from this computer. "
                                                  "Please configure it on the phone's own web pages."),
                      QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName), parent);
    return phoneAddress;
}

} // namespace PolycomSetup
