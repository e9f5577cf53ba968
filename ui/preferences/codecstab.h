#pragma once

// Qt
#include <QMultiMap>
#include <QStringList>
#include <QWidget>

class CodecList;

/// The Phone page's Codecs tab: the running softphone's audio codecs, one
/// row per codec name (identifiers of one name share it), enabled ones first
/// in order of preference. OK stores the checked names in their order
/// ("codecs_new") and has the softphone apply them at once. The page builds
/// it only while a user is logged in and the softphone runs.
class CodecsTab final : public QWidget
{
    Q_OBJECT

public:
    explicit CodecsTab(QWidget *parent = nullptr);
    ~CodecsTab() override;

    /// Writes "codecs_new" from the checked rows, then the softphone's codecs.
    void Save();

    /// The rows a softphone's codec list gives ("GetCodecs": priority to
    /// identifier, equal priorities in the reverse of the stack's order):
    /// the enabled names from the highest priority down, then the disabled
    /// ones; L16 never.
    static void SplitCodecs(const QMultiMap<int, QString> &codecs, QStringList *enabled, QStringList *disabled);
    /// "uLaw" for PCMU, "aLaw" for PCMA (any letter case), otherwise the name.
    static QString DisplayName(const QString &codec);

    CodecList *list() const { return m_list; }

private:
    CodecList *m_list = nullptr;
};
