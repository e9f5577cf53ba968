#pragma once

// Qt
#include <QString>

class QDomDocument;

/// The phone's documents nest five elements deep; anything deeper than this
/// is refused before the DOM parser, which recurses once per level, sees it.
constexpr int kMaxPhoneXmlDepth = 32;

/// Parses one XML document the phone posted. False, leaving `document`
/// untouched, for text that is not well-formed, nests deeper than
/// kMaxPhoneXmlDepth or carries a document type declaration (the phone
/// sends none; its entities are what an expansion attack would use).
bool ParsePhoneXml(const QString &text, QDomDocument &document);
