// Forms, the windows of a program, and the application that runs their message loop.
#pragma once

#include "controls.h"
#include "damage.h"
#include "object.h"
#include "scale.h"
#include "stop_request.h"
#include "timer.h"
#include "types.h"
#include "window_system.h"

#include <memory>
#include <string>
#include <vector>

// The form's font as designed. Nothing draws with it: the program shows no text of its own,
// and the caption is drawn by the desktop in its own font.
struct TFont
{
    std::string Name = "Tahoma";
    int Height = -11; // negative: character height in pixels
    TColor Color = clWindowText;
};

class TForm : public TObject
{
public:
    TForm() = default;
    ~TForm() override;

    // Where the window opens and how big its client area is.
    int Left = 0;
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    std::string Caption;
    TColor Color = clBtnFace;
    TFont Font;
    // The density the layout was designed at: on a display of another density the layout is
    // shown at the display's density over this one.
    int PixelsPerInch = kStandardDpi;

    TNotifyEvent OnCreate;  // raised once the form is built
    TNotifyEvent OnDestroy; // raised before the form is destroyed

private:
    friend class TApplication;
    friend class TControl;

    void InsertControl(TControl* control) { controls_.push_back(control); }
    void RemoveControl(TControl* control);

    // Opens the form's window, painted, on the screen.
    void Show(WindowSystem& windows);
    // The next paint repaints the whole client area.
    void Invalidate() { exposed_ = true; }
    // Puts on the screen what changed since the last paint.
    void Paint();
    void PaintAll();

    std::vector<TControl*> controls_;
    std::unique_ptr<NativeWindow> window_;
    // The scale the controls are shown at: the window's, for a layout of the form's density.
    DisplayScale LayoutScale() const { return ScaleOfLayout(window_->Scale(), PixelsPerInch); }

    DisplayScale scale_; // the layout's, as the controls last took it
    Damage changes_;
    bool exposed_ = false;
};

class TApplication
{
public:
    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Connects to the desktop. Defined by the desktop (desktop.cpp), which the program links.
    void Initialize();
    // The same, once the platform has answered its own options among the program's
    // arguments: --help and --version show their text and end the program (command_line.h).
    void Initialize(int argc, char* argv[]);
    // Runs on the given window system instead, as tests do; the two above end here.
    void Initialize(std::unique_ptr<WindowSystem> windows);

    // Creates a form, stores it in Reference and raises its OnCreate. The first form
    // created is the main form; the application owns them all.
    template <class T>
    void CreateForm(T*& Reference);

    // Shows the main form and runs the message loop until it is closed; then destroys
    // the forms, raising their OnDestroy.
    void Run();
    // Ends the message loop at its next turn.
    void Terminate() { terminated_ = true; }

    // 0, or 1 after a failure of the window system, which has then been reported (report.h).
    int ExitCode() const { return exitCode_; }

private:
    friend class TTimer;

    void InsertTimer(TTimer* timer) { timers_.push_back(timer); }
    void RemoveTimer(TTimer* timer);
    void FireTimers(TimePoint now);
    TimePoint NextDeadline() const;
    void Dispatch(WindowEvent event);
    void DestroyForms();

    // Runs a step of the application's life; a failure is reported and ends the program.
    template <class Step>
    void Guard(Step&& step);
    void Fail(const char* what);

    std::unique_ptr<WindowSystem> windows_;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::vector<TTimer*> timers_;
    bool terminated_ = false;
    int exitCode_ = 0;
};

extern TApplication Application;

template <class Step>
void TApplication::Guard(Step&& step)
{
    if (exitCode_ != 0)
        return;
    try {
        step();
    } catch (const std::exception& e) {
        // A stop request cuts the display connection short (posix/stop_signals.h): what
        // fails after it is the stop's doing, and the run ends as stopped.
        if (StopRequested())
            Terminate();
        else
            Fail(e.what());
    }
}

template <class T>
void TApplication::CreateForm(T*& Reference)
{
    Guard([&] {
        auto form = std::make_unique<T>();
        Reference = form.get();
        forms_.push_back(std::move(form));
        if (Reference->OnCreate)
            Reference->OnCreate(Reference);
    });
}
