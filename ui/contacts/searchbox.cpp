/*
 * Does its work once, in the constructor; afterwards it is a plain QLineEdit.
 */
#include "ui/contacts/searchbox.h"

SearchBox::SearchBox(QWidget *parent)
    : QLineEdit(parent)
{
    adjustSize();
    setFocus();
}
