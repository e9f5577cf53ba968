#pragma once

// Qt
#include <QString>

// std
#include <functional>

class QWidget;

/// The Polycom phone configuration that the phone-mode editor's "Configure"
/// button and the migration assistant run: given the phone's address, it
/// configures the phone and answers the address the user ended with. The
/// desk-phone integration installs the dialog that does it.
namespace PolycomSetup {

/// Runs the configuration modally over the parent; returns the phone address.
using Runner = std::function<QString(const QString &phoneAddress, QWidget *parent)>;

/// Installs the configuration dialog; an empty runner removes it.
void Install(Runner runner);
/// Runs the installed configuration. Without one the user is told that the
/// phone cannot be configured from here, and the address comes back unchanged.
QString Run(const QString &phoneAddress, QWidget *parent);

} // namespace PolycomSetup
