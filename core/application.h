#pragma once

// Qt
#include <QApplication>

/// The application object: activation handling and the application badge.
class Application final : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool event(QEvent *event) override;
    bool IsAppActive() const { return m_active; }
    /// Badge = pending chat notifications + missed calls; none when 0.
    void UpdateDockIcon();
    void RemoveBadgeFromDockIcon();

public slots:
    void appActivated();

signals:
    void macApplicationActivated();

private:
    bool m_active = false;
};

extern Application *gApp;
