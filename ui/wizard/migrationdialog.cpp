#include "ui/wizard/migrationdialog.h"

MigrationDialog::MigrationDialog(QWidget *parent)
    : QDialog(parent)
{
}

MigrationDialog::~MigrationDialog() = default;
