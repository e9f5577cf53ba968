#pragma once

// Qt
#include <QString>

class Call;

/// The URL or application pop-up of one call, configured on the modules page
/// of the preferences ("cp_*" settings): when the call starts, is answered or
/// ends, opens a URL built from a template (in the browser, or as a silent
/// background request) or starts a program with a parameter built from a
/// template. Caller-controlled values are percent-encoded into URLs and reach
/// a program as part of one argument, never through a shell.
class CallPopup final
{
public:
    /// The moments a call pop-up acts on.
    enum CallEvent : int { Started = 0, Answered = 1, Finished = 2 };

    explicit CallPopup(Call *call);

    /// Runs the action configured for the event if it is due (started and answered at most once each).
    void doCallPopup(CallEvent event);

private:
    /// The template with the call's values in place of its placeholders;
    /// forUrl percent-encodes each value.
    QString ExpandTemplate(const QString &text, bool forUrl) const;

    Call *m_call;
    bool m_started = false;
    bool m_answered = false;
};
