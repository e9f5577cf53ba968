#pragma once

// Qt
#include <QLineEdit>

/// The line edit of a search box: sized to its contents, focused when built.
class SearchBox final : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchBox(QWidget *parent = nullptr);
};
