#pragma once

// Qt
#include <QString>
#include <QWidget>

class QLabel;
class QTaveloLabel;

/// A user chip: round avatar, name and an optional remove picture for one
/// number or extension. Its owner rebuilds its chips when their content
/// changes, so a chip never changes after it is built.
class UserWidget final : public QWidget
{
    Q_OBJECT

public:
    /// The chip's height as built; owners use it as their row height.
    static constexpr int kHeight = 46;

    UserWidget(QWidget *parent, const QString &number, bool showRemove);
    ~UserWidget() override;

    QString number() const { return m_number; }

signals:
    /// The user clicked the remove picture.
    void onRemove(QString number);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    QString m_number;
    QLabel *lblAvatar = nullptr;
    QLabel *lblName = nullptr;
    QTaveloLabel *lblRemove = nullptr;
};
