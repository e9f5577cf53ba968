#pragma once

class Call;

/// The URL or application pop-up of one call, configured on the modules page
/// of the preferences ("cp_*" settings); acts on a call's start, answer and end.
class CallPopup final
{
public:
    /// The moments a call pop-up acts on.
    enum CallEvent : int { Started = 0, Answered = 1, Finished = 2 };

    explicit CallPopup(Call *call);

    /// Runs the action configured for the event (started and answered at most once each).
    void doCallPopup(CallEvent event);

private:
    Call *m_call;
    bool m_started = false;
    bool m_answered = false;
};
