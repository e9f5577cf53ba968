#include "ui/calls/keypadwidget.h"

#include "ui/common/qtavelolabel.h"

// Qt
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVariant>
#include <QVBoxLayout>

namespace {

struct KeyFace final {
    const char *container;
    const char *main;
    const char *letters;
    const char *key;
};

constexpr KeyFace kKeys[] = {
    {"keypad1", " 1", "", "1"},      {"key2", " 2", "ABC", "2"},  {"key3", " 3", "DEF", "3"},
    {"key4", " 4", "GHI", "4"},      {"key5", " 5", "JKL", "5"},  {"key6", " 6", "MNO", "6"},
    {"key7", " 7", "PQRS", "7"},     {"key8", " 8", "TUV", "8"},  {"key9", " 9", "WXYZ", "9"},
    {"keypadStar", " *", "", "*"},   {"key0", " 0", "+", "0"},    {"keypadHash", " #", "", "#"},
};

const char kKeypadStyle[] =
    "QFrame#keyArea QFrame { background: white; border: 1px solid rgb(219, 222, 222); border-radius: 25px; }\n"
    "QFrame#keyArea QFrame:hover { background: rgb(246, 245, 245); }\n"
    "QFrame#keyArea QLabel { border: none; }";

} // namespace

KeypadWidget::KeypadWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keypad"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);

    m_dtmf = new QLabel(this);
    m_dtmf->setObjectName(QStringLiteral("lblDTMF"));
    m_dtmf->setAlignment(Qt::AlignCenter);
    m_dtmf->setMaximumWidth(215);
    m_dtmf->setWordWrap(false);
    m_dtmf->setStyleSheet(QStringLiteral("QLabel{font-size: 22px; font-style: italic; color: #1588C9;font-weight:400;"
                                         "font-family:%1;}")
                              .arg(QStringLiteral("Helvetica Neue")));
    m_dtmf->clear();
    m_dtmf->hide();
    outer->addWidget(m_dtmf, 0, Qt::AlignHCenter);

    auto *area = new QFrame(this);
    area->setObjectName(QStringLiteral("keyArea"));
    area->setFixedSize(220, 270);
    area->setStyleSheet(QLatin1String(kKeypadStyle));
    auto *grid = new QGridLayout(area);
    grid->setSpacing(15);
    grid->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area, 0, Qt::AlignHCenter);

    int index = 0;
    for (const KeyFace &face : kKeys) {
        auto *container = new QFrame(area);
        container->setObjectName(QLatin1String(face.container));
        container->setFixedSize(50, 50);
        auto *column = new QVBoxLayout(container);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(0);
        auto *main = new QTaveloLabel(container);
        main->setObjectName(QLatin1String(face.container) + QStringLiteral("Main"));
        main->setText(QLatin1String(face.main));
        main->setAlignment(Qt::AlignCenter);
        auto *letters = new QTaveloLabel(container);
        letters->setObjectName(QLatin1String(face.container) + QStringLiteral("Letters"));
        letters->setText(QLatin1String(face.letters));
        letters->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        letters->setStyleSheet(QStringLiteral("font-size: 9px;"));
        for (QTaveloLabel *label : {main, letters}) {
            label->setProperty("key", QString::fromLatin1(face.key));
            label->setStyleSheet(label->styleSheet() + QStringLiteral("\nbackground: none;"));
            label->setCursor(Qt::PointingHandCursor);
            connect(label, &QTaveloLabel::clicked, this, &KeypadWidget::OnKeyClicked);
            connect(label, &QTaveloLabel::leftMouseDown, this, &KeypadWidget::OnLeftMouseDown);
            column->addWidget(label);
        }
        grid->addWidget(container, index / 3, index % 3);
        ++index;
    }
}

KeypadWidget::~KeypadWidget() = default;

void KeypadWidget::showDTMFLabel()
{
    m_dtmf->show();
    layout()->setContentsMargins(0, 5, 0, 8);
}

void KeypadWidget::updateDTMFLabel(const QString &text)
{
    if (m_dtmf->text().size() >= kDTMFLineLength)
        m_dtmf->setText(text);
    else
        m_dtmf->setText(m_dtmf->text() + text);
}

QString KeypadWidget::DTMFText() const
{
    return m_dtmf->text();
}

void KeypadWidget::OnKeyClicked()
{
    const QObject *label = sender();
    if (!label)
        return;
    emit keypadPress(label->property("key").toString());
}

void KeypadWidget::OnLeftMouseDown() {}
