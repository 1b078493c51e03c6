#pragma once

#include "core/loadcharge.h"

#include <cstdint>
#include <string>

// The limits that the package reader sets on what it takes from a file, in one
// place: the package writer refuses what the reader would refuse, so that every
// file it writes (a saved game above all) reads back whole.
namespace PackageLimits
{
	// The length field of a string in object data (the count of bytes with the
	// terminator, or of UTF-16 code units) is at most 1,048,576: the bound of
	// the format's own reader, which files of every game keep to. Longer fields
	// come only from damaged files. The writer stores a string of n bytes with
	// the field n + 1, so it writes at most MaxStringLength - 1 bytes.
	constexpr int32_t MaxStringLength = 0x100000;

	// Whether a text of that many bytes can be stored as a string, and why
	// not, the place it was to be stored named ("property Title of ...").
	constexpr bool StringFits(uint64_t bytes) { return bytes < uint64_t(MaxStringLength); }
	inline std::string StringTooLongText(const std::string& where, uint64_t bytes)
	{
		return "Could not save " + where + ": its text of " + std::to_string(bytes) + " bytes is longer than the " +
			std::to_string(MaxStringLength - 1) + " bytes that a package string can hold";
	}

	// Object look-ups nest: an export being made looks up its class, its super
	// class and its outer, and each of those may have to be made first. Real
	// packages nest a few dozen levels at most. The bound keeps a long chain in
	// a damaged file (each export the outer of the next) from running the
	// stack out: 256 look-ups in progress at once at the most. What each step
	// of a look-up holds of it is told in package/referencenesting.h.
	constexpr int MaxReferenceNesting = 256;

	// Dynamic arrays store their count before their elements, and a reader
	// sets up every element before it reads the first. What one file's
	// reading sets up is bounded, for the whole file at once: ArrayMemoryBase
	// bytes, and ArrayMemoryPerByte bytes for each byte of the file. Its
	// arrays (nested ones too), each object's block, the copies of a class's
	// defaults into each new object and what native loads copy out of the
	// file draw on that one budget (core/loadcharge.h asks it as they
	// allocate); what a failed load set up is given back, and what an object
	// holds goes back when the object goes.
	// Each element counts at its size in memory (at least 1 byte), whatever
	// it takes in the file, and a claim is weighed before anything is set up.
	//
	// An element read from the file takes at least one byte of it, and no
	// value takes more than 32 bytes of memory per byte it reads: the widest
	// are an empty string or an empty dynamic array (32 bytes each, read from
	// a single zero byte); numbers, names and object references take at most
	// 8 for their 1 to 4 bytes. Twice that leaves room for a struct's padding,
	// so the arrays of a file that stores its elements always fit, however
	// many of them it holds. The base is far above the arrays a real file
	// holds (the largest are a few MiB), holds eight arrays of 1,048,576
	// object references (which take no bytes of their own in a persistent-
	// actor file), and lets a short object hold a few wide structs, which may
	// reach 16 MiB each; past it, a few crafted bytes can't claim gigabytes.
	constexpr uint64_t ArrayMemoryBase = 64ull * 1024 * 1024;
	constexpr uint64_t ArrayMemoryPerByte = 64;

	// The budget of a file of that many bytes; it saturates instead of
	// overflowing.
	constexpr uint64_t ArrayMemoryFor(uint64_t fileBytes)
	{
		if (fileBytes >= (UINT64_MAX - ArrayMemoryBase) / ArrayMemoryPerByte)
			return UINT64_MAX;
		return ArrayMemoryBase + ArrayMemoryPerByte * fileBytes;
	}

	// What one file's loads may still set up (core/loadcharge.h). Take weighs
	// a claim of elements before anything is set up for it; Give returns what
	// was taken once it is freed.
	class ArrayMemoryBudget : public LoadBudget
	{
	public:
		constexpr ArrayMemoryBudget() : LoadBudget(ArrayMemoryBase) {}
		explicit constexpr ArrayMemoryBudget(uint64_t fileBytes) : LoadBudget(ArrayMemoryFor(fileBytes)) {}

		// What count elements of elementMemory bytes each (0 counts as 1)
		// take, saturated.
		static constexpr uint64_t Claim(uint64_t count, uint64_t elementMemory)
		{
			const uint64_t each = elementMemory ? elementMemory : 1;
			return count > UINT64_MAX / each ? UINT64_MAX : count * each;
		}
		// Takes their claim: false, and nothing taken, when it does not fit in
		// what is left.
		constexpr bool Take(uint64_t count, uint64_t elementMemory) { return TakeBytes(Claim(count, elementMemory)); }
		// The budget of a file that now has that many bytes; what is taken
		// stays taken.
		constexpr void Resize(uint64_t fileBytes) { total = ArrayMemoryFor(fileBytes); }
	};

}
