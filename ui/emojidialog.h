#pragma once

// Qt
#include <QDialog>

/// The emoji picker of the chat frames.
class EmojiDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit EmojiDialog(QWidget *parent = nullptr);
    ~EmojiDialog() override;

    /// Shows the picker with its lower right corner at the screen point.
    void OnStartup(const QPoint &point);
};

extern EmojiDialog *g_pEmojiDialog;
