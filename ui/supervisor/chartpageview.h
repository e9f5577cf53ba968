#pragma once

// Qt
#include <QString>
#include <QTime>
#include <QWidget>

// std
#include <functional>

class QLabel;
class QRadioButton;
class QTimeEdit;
class WebView;

/// What the console's two chart pages share: the display options (the latest
/// entries, or those from a chosen time of day; two settings keys), the
/// "(invalid time)" label, the page view and its script calls.
class ChartPageView : public QWidget
{
    Q_OBJECT

public:
    ~ChartPageView() override;

    WebView *webView() const { return m_webView; }
    QLabel *invalidTimeLabel() const { return lblInvalidTime; }
    QRadioButton *currentTimeOption() const { return radioButtonCurrentTime; }
    QRadioButton *specifiedTimeOption() const { return radioButtonSpecifiedTime; }
    QTimeEdit *timeField() const { return timeEdit; }

public slots:
    /// Stores the option (0 the latest entries, 1 from the chosen time) and redraws.
    void OnChangeDisplayOption(bool checked);
    /// Stores the chosen time and redraws.
    void OnStartTimeChanged(const QTime &time);

signals:
    /// Every script sent to the page, in order. No window listens: it is a trace
    /// of what the page was told, read by the tests.
    void scriptIssued(const QString &script);

protected:
    /// displayKey and timeKey: the settings of the option and of the chosen time.
    ChartPageView(const QString &displayKey, const QString &timeKey, QWidget *parent);

    /// Sets the options from the settings and connects them.
    void LoadDisplayOptions();
    /// The shown part of n entries: the last `window` ones, or from the chosen
    /// time the first entry whose time of day lies less than `slotSeconds`
    /// before it (later entries count too) and up to `window` entries from
    /// there; when no entry qualifies, the label shows and the last ones are taken.
    void ChooseRange(int n, int window, const std::function<QTime(int)> &timeOf, int slotSeconds, int *first,
                     int *count);
    void Run(const QString &script);
    /// The option texts, in the context of the page's class.
    void RetranslateOptions();
    virtual void Redraw() = 0;
    virtual void RetranslateUi() = 0;

    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    QRadioButton *radioButtonCurrentTime = nullptr;
    QRadioButton *radioButtonSpecifiedTime = nullptr;
    QTimeEdit *timeEdit = nullptr;
    QLabel *lblInvalidTime = nullptr;
    WebView *m_webView = nullptr;

private:
    QString m_displayKey;
    QString m_timeKey;
};
