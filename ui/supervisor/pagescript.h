#pragma once

// Qt
#include <QString>

class WebView;

/// Helpers for the script calls the supervisor console sends into its pages.
namespace pagescript {

/// A text made safe for a template literal between backticks: backslash,
/// backtick, dollar sign and single quote each get a backslash before them,
/// CR and LF are written as "\r" and "\n". The page receives the text unchanged.
QString Literal(const QString &text);

/// One field of an agent row record: "%" and "|" are written as "%25" and
/// "%7C", so that a value holding " | " cannot shift the record's fields (the
/// page decodes both after splitting the record).
QString RecordField(const QString &text);

/// Runs the script in the page without waiting for its result.
void Run(WebView *view, const QString &script);

} // namespace pagescript
