#include "widgets/core/timer.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

Timer::Timer(Widget* owner) : OwnerObj(owner)
{
	if (OwnerObj)
	{
		NextTimerObj = OwnerObj->FirstTimerObj;
		if (NextTimerObj)
			NextTimerObj->PrevTimerObj = this;
		OwnerObj->FirstTimerObj = this;
	}
}

Timer::~Timer()
{
	Stop();

	if (PrevTimerObj)
		PrevTimerObj->NextTimerObj = NextTimerObj;
	if (NextTimerObj)
		NextTimerObj->PrevTimerObj = PrevTimerObj;
	if (OwnerObj && OwnerObj->FirstTimerObj == this)
		OwnerObj->FirstTimerObj = NextTimerObj;
}

void Timer::Start(int timeoutMilliseconds, bool repeat)
{
	Stop();
	TimerId = DisplayWindow::StartTimer(timeoutMilliseconds, [this, repeat]() { OnExpired(repeat); });
}

void Timer::Stop()
{
	if (TimerId)
	{
		void* id = TimerId;
		TimerId = nullptr;
		DisplayWindow::StopTimer(id);
	}
}

void Timer::OnExpired(bool repeat)
{
	if (!repeat)
		Stop();

	// Called through a copy: the callback may delete this timer, and with it
	// the member it would otherwise be running from.
	if (FuncExpired)
	{
		std::function<void()> callback = FuncExpired;
		callback();
	}
}
