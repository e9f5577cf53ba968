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
};

extern EmojiDialog *g_pEmojiDialog;
