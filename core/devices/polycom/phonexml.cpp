#include "core/devices/polycom/phonexml.h"

// Qt
#include <QDomDocument>
#include <QXmlStreamReader>

namespace {

/// The streaming reader keeps no stack of its own calls, so it walks any
/// nesting in constant stack; it stops at the first level past the bound.
bool ShallowAndWellFormed(const QString &text)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxPhoneXmlDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    return !reader.hasError();
}

} // namespace

bool ParsePhoneXml(const QString &text, QDomDocument &document)
{
    if (!ShallowAndWellFormed(text))
        return false;
    QDomDocument parsed;
    if (!parsed.setContent(text))
        return false;
    document = parsed;
    return true;
}
