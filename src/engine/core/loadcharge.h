#pragma once

#include "core/alwaysinline.h"

#include <cstdint>

// What loading one file's object sets up from its bytes is paid from that
// file's one budget. While an object loads, its stream is the thread's load
// account: the engine's own containers and value blocks ask it before they
// allocate (Take), and give back to it what they free while it stands
// (Give). A claim past what is left raises its error before anything is
// allocated for it. Outside a load, and on every other thread, there is no
// account and nothing is asked.

// What a file's loads may set up at once, and what they hold.
class LoadBudget
{
public:
	constexpr LoadBudget() = default;
	explicit constexpr LoadBudget(uint64_t total) : total(total) {}

	// Takes the bytes: false, and nothing taken, when they don't fit in what
	// is left.
	constexpr bool TakeBytes(uint64_t bytes)
	{
		// One test for both: past the total, or so large that the sum wraps.
		// Nothing fits once the total has shrunk below what is used (a
		// claim of nothing still does).
		const uint64_t next = used + bytes;
		if ((next > total || next < used) && bytes != 0) [[unlikely]]
			return false;
		used = next;
		peak = next > peak ? next : peak;
		return true;
	}
	constexpr void Give(uint64_t bytes) { used -= bytes < used ? bytes : used; }

	constexpr uint64_t Total() const { return total; }
	constexpr uint64_t Left() const { return used < total ? total - used : 0; }
	constexpr uint64_t Used() const { return used; }
	// The most that was ever taken at once.
	constexpr uint64_t Peak() const { return peak; }

protected:
	uint64_t total = 0;
	uint64_t used = 0;
	uint64_t peak = 0;
};

// The account of one load: it draws on a budget shared with other loads (a
// package file's), or on one of its own, and keeps what it has taken.
class LoadAccount
{
public:
	// Takes bytes for what is about to be set up ("Dynamic array", "Property
	// block"...), or raises the refusal through ThrowError, nothing taken.
	void TakeLoadMemory(uint64_t bytes, const char* what)
	{
		if (!budget->TakeBytes(bytes)) [[unlikely]]
			RefuseLoadMemory(bytes, what);
		taken += bytes;
	}
	// Gives back bytes of what was freed (at most what the account took).
	void GiveLoadMemory(uint64_t bytes)
	{
		bytes = bytes < taken ? bytes : taken;
		budget->Give(bytes);
		taken -= bytes;
	}
	// What the account has taken and not given back.
	uint64_t LoadMemoryTaken() const { return taken; }
	const LoadBudget& Budget() const { return *budget; }

protected:
	explicit LoadAccount(LoadBudget* shared = nullptr, uint64_t ownTotal = 0) : own(ownTotal), budget(shared ? shared : &own) {}
	~LoadAccount() = default;
	// A copy draws on the same shared budget, or on its own copy of the own.
	LoadAccount(const LoadAccount& other) : own(other.own), budget(other.DrawsOnOwn() ? &own : other.budget), taken(other.taken) {}
	LoadAccount& operator=(const LoadAccount& other)
	{
		own = other.own;
		budget = other.DrawsOnOwn() ? &own : other.budget;
		taken = other.taken;
		return *this;
	}

	// From now on the account draws on the shared budget.
	void DrawOn(LoadBudget* shared) { budget = shared; }
	bool DrawsOnOwn() const { return budget == &own; }
	// Raises the error of a claim of bytes past what is left.
	[[noreturn]] virtual void RefuseLoadMemory(uint64_t bytes, const char* what) const = 0;

	LoadBudget own;
	// The budget drawn on: the own one or a shared one, never null.
	LoadBudget* budget;
	uint64_t taken = 0;
};

namespace LoadCharge
{
	inline thread_local LoadAccount* Current = nullptr;

	QE_ALWAYS_INLINE void Take(uint64_t bytes, const char* what)
	{
		if (LoadAccount* account = Current) [[unlikely]]
			account->TakeLoadMemory(bytes, what);
	}

	QE_ALWAYS_INLINE void Give(uint64_t bytes)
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
