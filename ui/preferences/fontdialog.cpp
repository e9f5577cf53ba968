/*
 * Lets the user pick a font through lists that depend on each other: the family fills the styles,
 * and family and style together fill the sizes. Each change ends in setFontSampleText, which
 * redraws the sample from the current selections. Refilling a list emits the same signals as a
 * user's click, so m_guard is lowered during such work and the handlers return at once while it is
 * down. Settings are read in LoadFonts and written only in onAccept; the chosen colour is kept in
 * a property of the colour label between the two.
 */
#include "ui/preferences/fontdialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These serve both as fallbacks for missing settings and as the values the default button selects.
const char kDefaultFamily[] = "Helvetica Neue";
const char kDefaultColor[] = "#000000";
constexpr int kDefaultSize = 13;

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

FontDialog::FontDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    resize(478, 405);
    setWindowTitle(tr("Set Font"));
    auto *main = new QVBoxLayout(this);

    auto *lists = new QHBoxLayout;
    auto *familyColumn = new QVBoxLayout;
    auto *familyLabel = new QLabel(tr("Font"), this);
    familyLabel->setObjectName(QStringLiteral("label"));
    m_families = new QListWidget(this);
    m_families->setObjectName(QStringLiteral("listFont"));
    familyColumn->addWidget(familyLabel);
    familyColumn->addWidget(m_families);
    auto *styleColumn = new QVBoxLayout;
    auto *styleLabel = new QLabel(tr("Font Style"), this);
    styleLabel->setObjectName(QStringLiteral("label_2"));
    m_styles = new QListWidget(this);
    m_styles->setObjectName(QStringLiteral("listFontStyle"));
    styleColumn->addWidget(styleLabel);
    styleColumn->addWidget(m_styles);
    lists->addLayout(familyColumn, 2);
    lists->addLayout(styleColumn, 1);
    main->addLayout(lists, 2);

    auto *lower = new QHBoxLayout;
    auto *options = new QGridLayout;
    auto *optionsLabel = new QLabel(tr("Other Options"), this);
    optionsLabel->setObjectName(QStringLiteral("lblOptions"));
    auto *colorLabel = new QLabel(tr("Color:"), this);
    colorLabel->setObjectName(QStringLiteral("lblColor3"));
    m_color = new QTaveloLabel(this);
    m_color->setObjectName(QStringLiteral("lblColor"));
    m_color->setFrameShape(QFrame::Box);
    m_color->setCursor(Qt::PointingHandCursor);
    m_color->setToolTip(tr("Click to change color"));
    m_color->setMinimumSize(40, 20);
    auto *sizeLabel = new QLabel(tr("Size:"), this);
    sizeLabel->setObjectName(QStringLiteral("lblSize"));
    m_sizes = new QComboBox(this);
    m_sizes->setObjectName(QStringLiteral("cboSize"));
    m_default = new QPushButton(tr("Set default font"), this);
    m_default->setObjectName(QStringLiteral("BtnDefault"));
    options->addWidget(optionsLabel, 0, 0, 1, 2);
    options->addWidget(colorLabel, 1, 0);
    options->addWidget(m_color, 1, 1);
    options->addWidget(sizeLabel, 2, 0);
    options->addWidget(m_sizes, 2, 1);
    options->addWidget(m_default, 3, 0, 1, 2);
    options->setRowStretch(4, 1);
    auto *sampleColumn = new QVBoxLayout;
    auto *sampleLabel = new QLabel(tr("Sample"), this);
    sampleLabel->setObjectName(QStringLiteral("lblSample"));
    m_sample = new QTextEdit(this);
    m_sample->setObjectName(QStringLiteral("txtSample"));
    m_sample->setContextMenuPolicy(Qt::NoContextMenu);
    sampleColumn->addWidget(sampleLabel);
    sampleColumn->addWidget(m_sample);
    lower->addLayout(options);
    lower->addLayout(sampleColumn, 1);
    main->addLayout(lower, 1);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    main->addWidget(m_buttons, 1);
    // Slots run in the order they were connected, so accept() runs before onAccept, which is
    // connected at the end of the constructor. onAccept therefore cannot keep the dialog open; it
    // can only decide whether anything is written. With exec(), both have finished before the call
    // returns.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    pickColor = [](const QColor &initial, QWidget *owner) {
        return QColorDialog::getColor(initial, owner, tr("Font Color"));
    };
    m_guard = false;
    m_rememberedSize = -1;
    m_sample->setReadOnly(true);
    // Runs before the signals are connected, so the first filling reaches no handler. It also
    // raises m_guard at its end, without which the handlers would ignore the user.
    LoadFonts();
    connect(m_families, &QListWidget::itemSelectionChanged, this, &FontDialog::onFontFamilyChanged);
    connect(m_styles, &QListWidget::itemSelectionChanged, this, &FontDialog::onFontStyleChanged);
    connect(m_sizes, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FontDialog::onFontSizeChanged);
    connect(m_color, &QTaveloLabel::clicked, this, &FontDialog::onColorClicked);
    connect(m_default, &QPushButton::clicked, this, &FontDialog::onDefaultFontClicked);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &FontDialog::onAccept);
}

FontDialog::~FontDialog() = default;

void FontDialog::LoadFonts()
{
    m_guard = false;
    m_families->clear();
    m_families->addItems(m_database.families());
    const QString family = GetSettingsValue(QStringLiteral("font_family2"), QLatin1String(kDefaultFamily)).toString();
    const QString style = GetSettingsValue(QStringLiteral("font_style2"), QString()).toString();
    const int size = GetSettingsValue(QStringLiteral("font_size2"), kDefaultSize).toInt();
    const QString color = GetSettingsValue(QStringLiteral("font_color2"), QLatin1String(kDefaultColor)).toString();
    SelectFontProperties(family, style, size, color);
    setFontSampleText();
    m_guard = true;
}

// Works from family to style to size, because each list is rebuilt from the earlier choice. It
// leaves m_guard lowered, so the caller has to raise it when done, as LoadFonts and
// onDefaultFontClicked do.
void FontDialog::SelectFontProperties(const QString &family, const QString &style, int size, const QString &color)
{
    m_guard = false;
    bool found = false;
    for (int row = 0; row < m_families->count(); ++row) {
        if (m_families->item(row)->text() == family) {
            m_families->setCurrentRow(row);
            found = true;
            break;
        }
    }
    // An unknown family keeps the current one if there is one, and otherwise takes the first.
    // Pressing the default button on a system without "Helvetica Neue" thus leaves the family as
    // it is.
    if (!found && !m_families->currentItem() && m_families->count() > 0)
        m_families->setCurrentRow(0);
    UpdateFontStyles();
    UpdateFontSizes();
    if (m_styles->count() > 0) {
        // The first row is selected before the search, so a style that the family does not have
        // falls back to it. The size below is handled the same way.
        m_styles->setCurrentRow(0);
        for (int row = 0; row < m_styles->count(); ++row) {
            if (m_styles->item(row)->text() == style) {
                m_styles->setCurrentRow(row);
                break;
            }
        }
    }
    if (m_sizes->count() > 0) {
        m_sizes->setCurrentIndex(0);
        for (int index = 0; index < m_sizes->count(); ++index) {
            if (m_sizes->itemText(index).toInt() == size) {
                m_sizes->setCurrentIndex(index);
                break;
            }
        }
    }
    SetColor(color);
    // The size handler is held back by m_guard here, so the size has to be remembered by hand for
    // the next change of family or style.
    if (m_sizes->currentIndex() >= 0)
        m_rememberedSize = m_sizes->currentText().toInt();
}

// The style sheet only paints the label. The property is what the sample, the colour picker and
// onAccept read, so both must be set together.
void FontDialog::SetColor(const QString &color)
{
    m_color->setStyleSheet(QStringLiteral("background-color: %1;").arg(color));
    m_color->setProperty("color_rgb", color);
}

// Lowers m_guard and does not raise it again; that is left to the caller, after the sizes have
// been refilled too. Without a current family the style list stays empty.
void FontDialog::UpdateFontStyles()
{
    m_guard = false;
    m_styles->clear();
    if (!m_families->currentItem())
        return;
    m_styles->addItems(m_database.styles(m_families->currentItem()->text()));
    if (m_styles->count() > 0)
        m_styles->setCurrentRow(0);
}

// Does not lower m_guard itself, so the caller must have done so. The first item added to an empty
// combo box becomes current and emits a signal; onFontSizeChanged would then overwrite
// m_rememberedSize before the loop has compared it with all sizes.
void FontDialog::UpdateFontSizes()
{
    m_sizes->clear();
    if (!m_styles->currentItem() || !m_families->currentItem())
        return;
    QList<int> sizes = m_database.smoothSizes(m_families->currentItem()->text(), m_styles->currentItem()->text());
    // Makes sure the default size can be chosen for every font: 11, 12, 14 becomes 11, 12, 13, 14.
    // It also means the list is never empty once a family and a style are selected.
    if (!sizes.contains(kDefaultSize)) {
        sizes.append(kDefaultSize);
        std::sort(sizes.begin(), sizes.end());
    }
    int smallFallback = -1;
    int remembered = -1;
    for (int i = 0; i < sizes.size(); ++i) {
        m_sizes->addItem(QString::number(sizes.at(i)));
        if (sizes.at(i) == 11 || sizes.at(i) == 12)
            smallFallback = i;
        if (sizes.at(i) == m_rememberedSize)
            remembered = i;
    }
    // The remembered size wins, then 12 or else 11, then the first entry. With sizes 11, 12, 13,
    // 14 a remembered 14 selects index 3; with nothing remembered (-1) the loop ends on 12, index
    // 1.
    m_sizes->setCurrentIndex(remembered >= 0 ? remembered : smallFallback >= 0 ? smallFallback : 0);
}

void FontDialog::setFontSampleText()
{
    const QString family = m_families->currentItem() ? m_families->currentItem()->text() : QString();
    // Without a style or a size there is no font to show, so the sample is emptied. onAccept
    // refuses to save in the same two cases.
    if (m_styles->count() == 0 || m_sizes->count() == 0) {
        m_sample->clear();
        return;
    }
    const QString style = m_styles->currentItem() ? m_styles->currentItem()->text() : QString();
    const int size = m_sizes->currentText().toInt();
    const QString color = m_color->property("color_rgb").toString();
    m_sample->setContextMenuPolicy(Qt::NoContextMenu);
    m_sample->setAlignment(Qt::AlignCenter);
    QFont font(family, size);
    // The QFont constructor above gets no style, so the database translates the style name into a
    // weight and an italic flag. onAccept later reads the weight back from this font.
    font.setWeight(m_database.weight(family, style));
    font.setItalic(m_database.italic(family, style));
    m_sample->setFont(font);
    m_sample->setHtml(QStringLiteral("<font color =%1> %2 </font>").arg(color.toHtmlEscaped(), tr("Sample")));
    // setHtml replaces the document and its paragraph format with it, so the centring has to be
    // applied again.
    m_sample->setAlignment(Qt::AlignCenter);
}

// UpdateFontStyles lowers m_guard as its first step, which keeps the style and size handlers quiet
// until it is raised at the end.
void FontDialog::onFontFamilyChanged()
{
    if (!m_guard)
        return;
    UpdateFontStyles();
    UpdateFontSizes();
    setFontSampleText();
    m_guard = true;
}

void FontDialog::onFontStyleChanged()
{
    if (!m_guard)
        return;
    // Lowered here because UpdateFontSizes leaves that to its caller.
    m_guard = false;
    UpdateFontSizes();
    setFontSampleText();
    m_guard = true;
}

void FontDialog::onFontSizeChanged(int index)
{
    Q_UNUSED(index)
    if (!m_guard)
        return;
    // The index is -1 when the combo box is empty; reading the text then would store 0 as the
    // remembered size.
    if (m_sizes->currentIndex() >= 0)
        m_rememberedSize = m_sizes->currentText().toInt();
    setFontSampleText();
    m_guard = true;
}

void FontDialog::onColorClicked()
{
    const QColor chosen = pickColor(QColor(m_color->property("color_rgb").toString()), this);
    // An invalid colour means the picker was cancelled, so the old colour stays.
    if (!chosen.isValid())
        return;
    // The "#rrggbb" form matches the default colour and is what gets stored.
    SetColor(chosen.name(QColor::HexRgb));
    setFontSampleText();
}

// Changes only the selections and the sample; the settings keep their values until OK is pressed.
void FontDialog::onDefaultFontClicked()
{
    m_guard = false;
    SelectFontProperties(QLatin1String(kDefaultFamily), QString(), kDefaultSize, QLatin1String(kDefaultColor));
    setFontSampleText();
    m_guard = true;
}

void FontDialog::onAccept()
{
    const QString family = m_families->currentItem() ? m_families->currentItem()->text() : QString();
    // Both checks come before the first write, so a refused font leaves the stored one complete
    // instead of half replaced.
    if (m_styles->count() == 0) {
        MsgBoxInformation(tr("Font style is missing for the selected font family. Changes won't be saved."),
                          QMessageBox::Ok, DisplayName());
        return;
    }
    if (m_sizes->count() == 0) {
        MsgBoxInformation(tr("Font size is missing for the selected font family. Changes won't be saved."),
                          QMessageBox::Ok, DisplayName());
        return;
    }
    SetSettingsValue(QStringLiteral("font_family2"), family);
    SetSettingsValue(QStringLiteral("font_style2"), m_styles->currentItem() ? m_styles->currentItem()->text() : QString());
    SetSettingsValue(QStringLiteral("font_size2"), m_sizes->currentText().toInt());
    SetSettingsValue(QStringLiteral("font_color2"), m_color->property("color_rgb").toString());
    // Taken from the sample's font, so it fits the family and style last shown there. A weight of
    // 58 is stored as "bold", 57 as an empty string.
    SetSettingsValue(QStringLiteral("font_weight2"), m_sample->font().weight() >= 58 ? QStringLiteral("bold") : QString());
}
