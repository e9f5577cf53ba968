/*
 * Shows the softphone's audio codecs as an ordered check list and stores the user's choice. The
 * constructor reads the codecs once, SplitCodecs sorts them into enabled and disabled names, and
 * Save writes the ticked names back before the softphone sets up its codecs.
 */
#include "ui/preferences/codecstab.h"

#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "ui/preferences/codeclist.h"

// Qt
#include <QTreeWidget>
#include <QVBoxLayout>

CodecsTab::CodecsTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabCodecs"));
    auto *layout = new QVBoxLayout(this);
    m_list = new CodecList(this, "treeCodecs", "BtnCodecUp", "BtnCodecDown");
    m_list->tree()->setMaximumHeight(200);
    m_list->tree()->setColumnWidth(0, 75);
    layout->addWidget(m_list);
    layout->addStretch(1);

    QStringList enabled;
    QStringList disabled;
    if (gSoftphone)
        SplitCodecs(gSoftphone->GetCodecs(), &enabled, &disabled);
    // The row keeps the codec's own name beside the display text, so Save stores "PCMU" and not
    // "uLaw".
    for (const QString &name : qAsConst(enabled))
        m_list->AddRow(name, DisplayName(name), true);
    for (const QString &name : qAsConst(disabled))
        m_list->AddRow(name, DisplayName(name), false);
    m_list->UpdateCodecButtons();
}

CodecsTab::~CodecsTab() = default;

// Keeps the part before the first slash, so "PCMU/8000/1" becomes "PCMU". With GSM at 0, PCMU at
// 128 and speex at 129, enabled becomes speex, PCMU and disabled becomes GSM. A priority of 0 or
// less means disabled.
void CodecsTab::SplitCodecs(const QMultiMap<int, QString> &codecs, QStringList *enabled, QStringList *disabled)
{
    for (auto it = codecs.constBegin(); it != codecs.constEnd(); ++it) {
        const QString name = it.value().section(QLatin1Char('/'), 0, 0);
        // Skipped before the split, so it gets no row and Save cannot store it from here.
        if (name.compare(QLatin1String("L16"), Qt::CaseInsensitive) == 0)
            continue;
        // Ascending priority: each enabled name goes in front, so the list
        // runs from the highest priority down.
        if (it.key() > 0) {
            if (!enabled->contains(name))
                enabled->prepend(name);
        } else if (!disabled->contains(name)) {
            disabled->append(name);
        }
    }
    // One row per name: a name with an enabled identifier is an enabled row.
    for (const QString &name : qAsConst(*enabled))
        disabled->removeAll(name);
}

QString CodecsTab::DisplayName(const QString &codec)
{
    if (codec.compare(QLatin1String("PCMU"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("uLaw");
    if (codec.compare(QLatin1String("PCMA"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("aLaw");
    return codec;
}

void CodecsTab::Save()
{
    // Stored first, because SetupCodecs is not handed the list.
    SetSettingsValue(QStringLiteral("codecs_new"), m_list->CheckedNames());
    if (gSoftphone)
        gSoftphone->SetupCodecs();
}
