#pragma once

#include <functional>

class Widget;

// A one-shot or repeating timer that belongs to a widget and calls its
// callback on the thread that runs the message loop. Create it with new; the
// owner deletes it together with itself, or delete it earlier yourself.
// Timers fire only while the backend dispatches (RunLoop or ProcessEvents).
class Timer
{
public:
	// Idle, with no callback; linked at the head of the owner's timer list.
	explicit Timer(Widget* owner);
	// Stops a running timer and unlinks it from its owner.
	~Timer();

	Timer(const Timer&) = delete;
	Timer& operator=(const Timer&) = delete;

	// Stops a running timer, then starts one with the timeout. A one-shot
	// timer (repeat false) becomes idle before its callback runs. Raises
	// "Could not create timer" when the backend refuses; it stays idle then.
	void Start(int timeoutMilliseconds, bool repeat);
	// Nothing when idle.
	void Stop();

	bool IsRunning() const { return TimerId != nullptr; }
	Widget* GetOwner() const { return OwnerObj; }

	// Called on every expiry; empty is skipped. The callback may restart,
	// stop or delete its own timer.
	std::function<void()> FuncExpired;

private:
	void OnExpired(bool repeat);

	Widget* OwnerObj = nullptr;
	Timer* PrevTimerObj = nullptr;
	Timer* NextTimerObj = nullptr;
	void* TimerId = nullptr;

	friend class Widget;
};
