#pragma once

#include <cstdint>

// What loading one file's object sets up from its bytes is paid from that
// file's one budget. While an object loads, its stream is the thread's load
// account: the engine's own containers and value blocks ask it before they
// allocate (Take), and give back to it what they free while it stands
// (Give). A claim past what is left raises its error before anything is
// allocated for it. Outside a load, and on every other thread, there is no
// account and nothing is asked.
class LoadAccount
{
public:
	// Takes bytes for what is about to be set up ("Dynamic array", "Property
	// block"...), or raises the refusal through ThrowError, nothing taken.
	virtual void TakeLoadMemory(uint64_t bytes, const char* what) = 0;
	// Gives back bytes of what was freed.
	virtual void GiveLoadMemory(uint64_t bytes) = 0;

protected:
	~LoadAccount() = default;
};

namespace LoadCharge
{
	inline thread_local LoadAccount* Current = nullptr;

	inline void Take(uint64_t bytes, const char* what)
	{
		if (LoadAccount* account = Current) [[unlikely]]
			account->TakeLoadMemory(bytes, what);
	}

	inline void Give(uint64_t bytes)
	{
		if (LoadAccount* account = Current) [[unlikely]]
			account->GiveLoadMemory(bytes);
	}

	// Makes the account the thread's while it lives (loads nest: the one
	// before comes back after).
	class Scope
	{
	public:
		explicit Scope(LoadAccount* account) : previous(Current) { Current = account; }
		~Scope() { Current = previous; }
		Scope(const Scope&) = delete;
		Scope& operator=(const Scope&) = delete;

	private:
		LoadAccount* previous;
	};

	// No account while it lives: what is set up in it is no object's load
	// (a thing the engine keeps for itself, made on the way).
	class Pause : public Scope
	{
	public:
		Pause() : Scope(nullptr) {}
	};
}
