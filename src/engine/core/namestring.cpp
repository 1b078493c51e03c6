#include "core/namestring.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

Array<std::string> NameString::Texts;
const NameString::FoldedTextView NameString::FoldedMap;

namespace
{
	// Hashes of a text as it is and of its case fold. Eight bytes are taken at
	// once; the fold of eight bytes is done at once too ('a'..'z' lose bit 5,
	// bytes 0x80..0xFF stay), so the folded hash of a spelling equals the plain
	// hash of its folded text without building that text.
	constexpr uint64_t Ones = 0x0101010101010101ull;
	constexpr uint64_t HighBits = 0x8080808080808080ull;

	inline uint64_t FoldWord(uint64_t word)
	{
		uint64_t low7 = word & ~HighBits;
		uint64_t atLeastA = low7 + Ones * (0x80 - 'a');
		uint64_t aboveZ = low7 + Ones * (0x80 - 'z' - 1);
		uint64_t lower = atLeastA & ~aboveZ & ~word & HighBits;
		return word ^ (lower >> 2);
	}

	inline uint64_t Mix(uint64_t h, uint64_t word)
	{
		h = (h ^ word) * 0x9E3779B97F4A7C15ull;
		return h ^ (h >> 29);
	}

	template<bool Fold>
	[[gnu::always_inline]] inline uint32_t HashText(std::string_view text)
	{
		const char* p = text.data();
		size_t n = text.size();
		uint64_t h = 0xD6E8FEB86659FD93ull ^ uint64_t(n);
		while (n >= 8)
		{
			uint64_t word;
			std::memcpy(&word, p, 8);
			h = Mix(h, Fold ? FoldWord(word) : word);
			p += 8;
			n -= 8;
		}
		if (n > 0)
		{
			// The last one to seven bytes, each in a byte of its own (so that the
			// fold still works on them), without a call to copy them.
			uint64_t word;
			if (n >= 4)
			{
				uint32_t first;
				uint32_t last;
				std::memcpy(&first, p, 4);
				std::memcpy(&last, p + n - 4, 4);
				word = uint64_t(first) | (uint64_t(last) << 32);
			}
			else
			{
				word = uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n / 2])) << 8) | (uint64_t(uint8_t(p[n - 1])) << 16);
			}
			h = Mix(h, Fold ? FoldWord(word) : word);
		}
		h ^= h >> 32;
		h *= 0xFF51AFD7ED558CCDull;
		h ^= h >> 32;
		return uint32_t(h);
	}

	// An open hash table (linear probing, at most half full) of text indices
	// with their hashes; the texts themselves stay in NameString::Texts.
	struct Slot
	{
		uint32_t Hash;
		int32_t Index; // -1 when empty
		int32_t Folded; // the folded index of a spelling
	};

	class IndexTable
	{
	public:
		// The slot holding the text that equals, or the empty slot where it belongs.
		template<typename Equals>
		[[gnu::always_inline]] Slot& Find(uint32_t hash, Equals equals)
		{
			for (size_t i = hash & slotMask;; i = (i + 1) & slotMask)
			{
				Slot& slot = slotData[i];
				if (slot.Index < 0 || (slot.Hash == hash && equals(slot.Index)))
					return slot;
			}
		}

		// Asks for the first slot a look-up of the hash visits, ahead of the
		// look-up. (Taken from plain members: the compiler drops a prefetch
		// whose address it reads through the vector.)
		void Prefetch(uint32_t hash) const { __builtin_prefetch(slotData + (hash & slotMask)); }

		size_t SlotCount() const { return slots.size(); }
		const Slot& SlotAt(size_t i) const { return slots[i]; }

		// Makes room for one more entry; false when it was full and has grown
		// (a slot found before is then stale).
		bool Reserve()
		{
			if ((used + 1) * 2 <= slots.size())
				return true;
			std::vector<Slot> old(std::max<size_t>(slots.size() * 2, 1024), Slot{ 0, -1, 0 });
			old.swap(slots);
			size_t mask = slots.size() - 1;
			for (const Slot& slot : old)
			{
				if (slot.Index < 0)
					continue;
				size_t i = slot.Hash & mask;
				while (slots[i].Index >= 0)
					i = (i + 1) & mask;
				slots[i] = slot;
			}
			slotData = slots.data();
			slotMask = mask;
			return false;
		}

		void Added() { used++; }

		// Room for half as many entries as slots, in a table still empty.
		void Start(size_t slotCount)
		{
			slots.assign(slotCount, Slot{ 0, -1, 0 });
			slotData = slots.data();
			slotMask = slotCount - 1;
		}

	private:
		std::vector<Slot> slots;
		Slot* slotData = nullptr;
		size_t slotMask = 0;
		size_t used = 0;
	};

	// Spellings to their folded and text indices; folded texts to their index.
	// Empty until the first name, and so made before any code runs: a look-up
	// asks no guard whether they are made yet.
	constinit IndexTable spellingTable;
	constinit IndexTable foldTable;
	[[gnu::always_inline]] inline IndexTable& Spellings()
	{
		return spellingTable;
	}
	[[gnu::always_inline]] inline IndexTable& Folds()
	{
		return foldTable;
	}

	// Whether the n bytes at a and at b are the same. Names are short: up to
	// sixteen bytes are compared in two loads of each, which may overlap.
	[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, size_t n)
	{
		if (n >= 8)
		{
			if (n > 16)
				return std::memcmp(a, b, n) == 0;
			uint64_t a0, a1, b0, b1;
			std::memcpy(&a0, a, 8);
			std::memcpy(&b0, b, 8);
			std::memcpy(&a1, a + n - 8, 8);
			std::memcpy(&b1, b + n - 8, 8);
			return ((a0 ^ b0) | (a1 ^ b1)) == 0;
		}
		if (n >= 4)
		{
			uint32_t a0, a1, b0, b1;
			std::memcpy(&a0, a, 4);
			std::memcpy(&b0, b, 4);
			std::memcpy(&a1, a + n - 4, 4);
			std::memcpy(&b1, b + n - 4, 4);
			return ((a0 ^ b0) | (a1 ^ b1)) == 0;
		}
		// One to three bytes: the first, middle and last cover them all.
		return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
	}

	[[gnu::always_inline]] inline Slot& FindSpelling(IndexTable& spellings, std::string_view text, uint32_t hash)
	{
		return spellings.Find(hash, [&](int32_t index) {
			const std::string& known = NameString::Texts[uint64_t(index)];
			return known.size() == text.size() && SameBytes(known.data(), text.data(), text.size());
		});
	}

	// Folded texts are their own fold, except that of "None": index 0 stands
	// for "NONE" too.
	Slot& FindFold(std::string_view text, uint32_t hash)
	{
		return Folds().Find(hash, [&](int32_t index) { return CaseInsensitiveEquals(NameString::Texts[uint64_t(index)], text); });
	}

	// Adds a text that the table lacks, whose spelling hashes to hash and
	// belongs in the empty slot known (found with FindSpelling just before).
	// An empty text is None.
	NameString AddName(std::string_view text, uint32_t hash, Slot& empty)
	{
		NameString name;
		if (text.empty())
			return name;

		// Room first, so that nothing is added when memory runs out.
		Array<std::string>& texts = NameString::Texts;
		if (texts.Capacity < texts.Count + 2)
			texts.Reserve(texts.Capacity * 2 + 2);
		Slot* known = &empty;
		if (!Spellings().Reserve())
			known = &FindSpelling(Spellings(), text, hash);
		uint32_t foldHash = HashText<true>(text);
		Slot* fold = &FindFold(text, foldHash);
		if (fold->Index < 0 && !Folds().Reserve())
			fold = &FindFold(text, foldHash);

		int32_t foldedIndex = fold->Index;
		if (foldedIndex < 0)
		{
			// Made in its place in the table (there is room), then folded
			// there eight bytes at a time, as the hash folds them.
			foldedIndex = int32_t(texts.Count);
			std::string& folded = texts.Emplace(text);
			char* p = folded.data();
			size_t n = folded.size();
			for (; n >= 8; p += 8, n -= 8)
			{
				uint64_t word;
				std::memcpy(&word, p, 8);
				word = FoldWord(word);
				std::memcpy(p, &word, 8);
			}
			for (; n > 0; p++, n--)
				*p = char(NameCaseFold[uint8_t(*p)]);
			*fold = Slot{ foldHash, foldedIndex, foldedIndex };
			Folds().Added();
		}

		int32_t textIndex = int32_t(texts.Count);
		texts.Emplace(text);
		*known = Slot{ hash, textIndex, foldedIndex };
		Spellings().Added();
		name.FoldedIndex = foldedIndex;
		name.TextIndex = textIndex;
		return name;
	}

	// The table starts with "None" (text 0) and its fold "NONE", which share index 0.
	void StartTable()
	{
		// Room from the start for the names of the first packages a game
		// loads (its core packages hold a few thousand): the tables grow, and
		// move every entry, only past that.
		constexpr size_t StartSlots = 16384;
		static_assert((StartSlots & (StartSlots - 1)) == 0, "the slot count is a power of two");
		static const std::string none = "None";
		NameString::Texts.Reserve(StartSlots / 2);
		NameString::Texts.Add(none);
		Spellings().Start(StartSlots);
		Folds().Start(StartSlots);
		Slot& spelling = FindSpelling(Spellings(), none, HashText<false>(none));
		spelling = Slot{ HashText<false>(none), 0, 0 };
		Spellings().Added();
		Slot& fold = FindFold(none, HashText<true>(none));
		fold = Slot{ HashText<true>(none), 0, 0 };
		Folds().Added();
	}
}

NameString NameString::Intern(std::string_view text)
{
	if (Texts.Count == 0)
		StartTable();
	return InternHashed(text, HashText<false>(text));
}

void NameString::InternAll(const std::string_view* texts, size_t count, NameString* out)
{
	if (Texts.Count == 0)
		StartTable();
	// The slot of each text is asked for a fixed number of texts ahead of its
	// look-up, so that it has arrived by then.
	constexpr size_t Ahead = 16;
	uint32_t hashes[Ahead];
	IndexTable& spellings = Spellings();
	auto hashAt = [&](size_t i) __attribute__((always_inline)) {
		uint32_t hash = HashText<false>(texts[i]);
		hashes[i % Ahead] = hash;
		spellings.Prefetch(hash);
	};
	// A name met before (the most of them) is taken from its slot here.
	auto takeAt = [&](size_t i) __attribute__((always_inline)) {
		std::string_view text = texts[i];
		uint32_t hash = hashes[i % Ahead];
		Slot& known = FindSpelling(spellings, text, hash);
		out[i] = known.Index >= 0 ? NameString(known.Folded, known.Index) : AddName(text, hash, known);
	};
	size_t i = 0;
	for (; i < count && i < Ahead; i++)
		hashAt(i);
	for (i = 0; i + Ahead < count; i++)
	{
		takeAt(i);
		hashAt(i + Ahead);
	}
	for (; i < count; i++)
		takeAt(i);
}

NameString NameString::InternHashed(std::string_view text, uint32_t hash)
{
	Slot& known = FindSpelling(Spellings(), text, hash);
	if (known.Index >= 0)
		return NameString(known.Folded, known.Index);
	return AddName(text, hash, known);
}

bool NameString::EqualsText(std::string_view text) const
{
	// An empty text interns as None.
	if (text.empty())
		return FoldedIndex == 0;
	if (Texts.Count == 0)
		StartTable();
	return CaseInsensitiveEquals(Texts[uint64_t(TextIndex)], text);
}

NameString::FoldedTextView::Iterator::Iterator(size_t start) : slot(start)
{
	while (slot < Folds().SlotCount() && Folds().SlotAt(slot).Index < 0)
		slot++;
}

std::pair<const std::string&, int32_t> NameString::FoldedTextView::Iterator::operator*() const
{
	static const std::string none = "NONE";
	int32_t index = Folds().SlotAt(slot).Index;
	return { index == 0 ? none : Texts[uint64_t(index)], index };
}

NameString::FoldedTextView::Iterator& NameString::FoldedTextView::Iterator::operator++()
{
	*this = Iterator(slot + 1);
	return *this;
}

NameString::FoldedTextView::Iterator NameString::FoldedTextView::begin() const
{
	return Iterator(0);
}

NameString::FoldedTextView::Iterator NameString::FoldedTextView::end() const
{
	return Iterator(Folds().SlotCount());
}

