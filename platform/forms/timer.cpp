/*
 * Keeps each timer in the application's list while it exists.
 */
#include "timer.h"

#include "forms.h"

TTimer::TTimer()
{
    Application.InsertTimer(this);
}

TTimer::~TTimer()
{
    Application.RemoveTimer(this);
}
