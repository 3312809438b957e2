// A timer that raises OnTimer from the message loop every Interval milliseconds.
#pragma once

#include "object.h"

#include <chrono>
#include <optional>

class TTimer : public TObject
{
public:
    // A timer belongs to the application's message loop from its creation to its end.
    TTimer();
    ~TTimer() override;

    unsigned Interval = 1000; // milliseconds; 0 stops the timer
    bool Enabled = true;
    TNotifyEvent OnTimer;

private:
    friend class TApplication;
    // When the loop will next raise OnTimer; nothing while the timer is not armed.
    std::optional<std::chrono::steady_clock::time_point> due_;
};
