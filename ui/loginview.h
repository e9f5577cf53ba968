#pragma once

// Qt
#include <QString>
#include <QWidget>

/// The login page of the main window.
class LoginView final : public QWidget
{
    Q_OBJECT

public:
    explicit LoginView(QWidget *parent = nullptr);
    ~LoginView() override;

    /// Settings group of the current login ("profiles/<name>" or
    /// "profiles2/<server>/<email>"); empty while no login is under way.
    static QString Profile;
};
