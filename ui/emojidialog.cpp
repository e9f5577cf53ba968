#include "ui/emojidialog.h"

EmojiDialog *g_pEmojiDialog = nullptr;

EmojiDialog::EmojiDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pEmojiDialog = this;
}

EmojiDialog::~EmojiDialog() = default;

void EmojiDialog::OnStartup(const QPoint &point)
{
    move(point.x() - width(), point.y() - height());
    show();
    raise();
}
