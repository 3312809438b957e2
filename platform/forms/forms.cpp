/*
 * Runs the message loop and brings the forms' changes to the screen. Each turn fires the due
 * timers and takes one event; only when none is waiting does it paint, and then it sleeps until
 * the nearest timer deadline. Events merely set flags, so several waiting Repaints end in one full
 * paint. An exception inside the loop ends it, and the forms are then destroyed before the window
 * system.
 */
#include "forms.h"

#include "report.h"

#include <algorithm>

TApplication Application;

TForm::~TForm() = default;

void TForm::RemoveControl(TControl* control)
{
    std::erase(controls_, control);
}

void TForm::Show(WindowSystem& windows)
{
    // The window system takes sizes at the standard density.
    const DisplayScale design = ScaleOfLayout({}, PixelsPerInch);
    window_ = windows.CreateWindow({Caption, int(design.Map(Left)), int(design.Map(Top)),
                                    int(design.Map(ClientWidth)), int(design.Map(ClientHeight))});
    window_->Show();
    PaintAll();
}

void TForm::Paint()
{
    // Run shows only the first form, so any other form has no window and nothing to paint.
    if (!window_)
        return;
    if (exposed_ || LayoutScale() != scale_) {
        PaintAll();
        return;
    }
    for (TControl* control : controls_)
        control->TakeChanges(changes_);
    if (!changes_.IsEmpty() && window_->IsShowing()) {
        for (const TRect& area : changes_.Rects())
            for (TControl* control : controls_)
                control->Paint(*window_, area);
        window_->Present();
    }
    // Changes are forgotten even while the window is not showing, so bringing it back relies on a
    // Repaint event for a full paint.
    changes_.Clear();
}

// At a new scale the controls take it first, and draw their pictures again at it.
void TForm::PaintAll()
{
    exposed_ = false;
    scale_ = LayoutScale();
    for (TControl* control : controls_)
        control->SetScale(scale_);
    changes_.Clear();
    // The full paint below covers whatever the controls report, so their changes are taken only to
    // be dropped; left in place, they would be painted a second time.
    for (TControl* control : controls_)
        control->TakeChanges(changes_);
    changes_.Clear();
    if (!window_->IsShowing())
        return;
    const TRect client = window_->ClientRect();
    window_->Fill(client, Color);
    for (TControl* control : controls_)
        control->Paint(*window_, client);
    window_->Present();
}

void TApplication::Initialize(std::unique_ptr<WindowSystem> windows)
{
    windows_ = std::move(windows);
    forms_.clear();
    terminated_ = false;
    exitCode_ = 0;
}

void TApplication::Run()
{
    Guard([this] {
        if (!windows_ || forms_.empty())
            return;
        forms_.front()->Show(*windows_);
        while (!terminated_ && !StopRequested()) {
            FireTimers(windows_->Now());
            // Present what changed only when no event is waiting, then sleep until the
            // next event or tick.
            auto event = windows_->NextEvent(TimePoint::min());
            if (!event) {
                for (auto& form : forms_)
                    form->Paint();
                event = windows_->NextEvent(NextDeadline());
            }
            if (event)
                Dispatch(*event);
        }
    });
    // This stands outside Guard, so OnDestroy is raised after a failure too. The forms own their
    // windows, which must go before the window system that made them.
    DestroyForms();
    windows_.reset();
}

void TApplication::Dispatch(WindowEvent event)
{
    switch (event) {
    case WindowEvent::Close:
        Terminate();
        break;
    case WindowEvent::Repaint:
        for (auto& form : forms_)
            form->Invalidate();
        break;
    }
}

void TApplication::RemoveTimer(TTimer* timer)
{
    std::erase(timers_, timer);
}

// Each due timer fires once, however late the loop is, and its next tick keeps to the
// original schedule: a late loop gets one tick, not a burst, and the ticks do not drift.
void TApplication::FireTimers(TimePoint now)
{
    // An index stays usable when OnTimer creates a timer and the vector reallocates; an iterator
    // would not.
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        TTimer& timer = *timers_[i];
        if (!timer.Enabled || timer.Interval == 0) {
            // A timer found stopped loses its deadline: NextDeadline then passes over it, and once
            // restarted it waits a whole interval.
            timer.due_.reset();
            continue;
        }
        const auto interval = std::chrono::milliseconds(timer.Interval);
        if (!timer.due_) {
            timer.due_ = now + interval;
            continue;
        }
        if (now < *timer.due_)
            continue;
        // With due at 1000 ms, an interval of 100 and now at 1250, the division gives 2, so the
        // next tick is due at 1000 + 100 * 3 = 1300.
        timer.due_ = *timer.due_ + interval * ((now - *timer.due_) / interval + 1);
        if (timer.OnTimer)
            timer.OnTimer(&timer);
    }
}

TimePoint TApplication::NextDeadline() const
{
    // The maximum stands for no deadline at all: with no timer armed, only an event ends the wait.
    TimePoint next = TimePoint::max();
    for (const TTimer* timer : timers_)
        if (timer->due_)
            next = std::min(next, *timer->due_);
    return next;
}

void TApplication::DestroyForms()
{
    for (auto& form : forms_) {
        if (form->OnDestroy) {
            // Caught for each form separately, so that one failing handler does not keep the
            // remaining forms from getting their OnDestroy.
            try {
                form->OnDestroy(form.get());
            } catch (const std::exception& e) {
                Fail(e.what());
            }
        }
    }
    forms_.clear();
}

void TApplication::Fail(const char* what)
{
    ReportFailure(what);
    // A nonzero code also makes Guard skip later steps: after a failure in CreateForm, no further
    // form is created and Run shows nothing.
    exitCode_ = 1;
    terminated_ = true;
}
