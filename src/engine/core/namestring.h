#pragma once

#include "core/array.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// An interned, case-insensitive name. FoldedIndex (the index of the ASCII
// upper-cased text in the name table) decides equality, ordering and hashing;
// TextIndex keeps the spelling the name was made from. {0, 0} is "None".
// The table has no lock: interning runs on one thread at a time, and never
// during static initialisation (the table itself is a static).
class NameString
{
public:
	NameString() = default;
	NameString(const std::string& text) : NameString(Intern(text)) {}
	NameString(std::string_view text) : NameString(Intern(text)) {}
	NameString(const char* text) : NameString(Intern(std::string_view(text))) {}

	static NameString Intern(std::string_view text);
	// Interns count texts into out, as Intern does each in turn. The table is
	// looked up for several texts at once: a long list (a package's name
	// table) waits for memory once per group instead of once per text.
	static void InternAll(const std::string_view* texts, size_t count, NameString* out);

	// The spelling this name was made from. The reference points into the name
	// table and stays valid only until the next name is added.
	const std::string& ToString() const { return Texts[TextIndex]; }

	bool IsNone() const { return FoldedIndex == 0; }
	// Equal under the case fold to the text, as the name interned from it
	// would be; the text is compared with this name's spelling, not added to
	// the table.
	bool EqualsText(std::string_view text) const;

	bool operator==(const NameString& other) const { return FoldedIndex == other.FoldedIndex; }
	bool operator!=(const NameString& other) const { return FoldedIndex != other.FoldedIndex; }
	bool operator<(const NameString& other) const { return FoldedIndex < other.FoldedIndex; }
	bool operator==(const char* text) const { return EqualsText(text); }
	bool operator!=(const char* text) const { return !EqualsText(text); }

	int32_t FoldedIndex = 0;
	int32_t TextIndex = 0;

	// Every text of the table, by index: folded texts and spellings alike.
	// Entry 0 is "None". The look-ups by spelling and by folded text are open
	// hash tables of indices into it (namestring.cpp).
	static Array<std::string> Texts;

	// The folded texts with their indices, as (text, index) pairs in no
	// particular order: a walk over the whole table, for tools and tests. The
	// walk ends when a name is added.
	class FoldedTextView
	{
	public:
		class Iterator
		{
		public:
			std::pair<const std::string&, int32_t> operator*() const;
			Iterator& operator++();
			bool operator==(const Iterator& other) const { return slot == other.slot; }
			bool operator!=(const Iterator& other) const { return slot != other.slot; }

		private:
			friend class FoldedTextView;
			explicit Iterator(size_t slot);
			size_t slot;
		};
		Iterator begin() const;
		Iterator end() const;
	};
	static const FoldedTextView FoldedMap;

private:
	NameString(int32_t folded, int32_t text) : FoldedIndex(folded), TextIndex(text) {}
	// Intern with the hash of the text as it is, taken already.
	static NameString InternHashed(std::string_view text, uint32_t hash);
};

template<>
struct std::hash<NameString>
{
	size_t operator()(const NameString& name) const { return std::hash<int32_t>()(name.FoldedIndex); }
};

// The fixed case fold of names and file names: 'a'..'z' become 'A'..'Z', every
// other byte (0x80..0xFF included) stays as it is. Not the C library's
// locale-dependent upper-casing.
inline constexpr std::array<unsigned char, 256> NameCaseFold = []() {
	std::array<unsigned char, 256> table{};
	for (int i = 0; i < 256; i++)
		table[i] = (i >= 'a' && i <= 'z') ? (unsigned char)(i - 'a' + 'A') : (unsigned char)i;
	return table;
}();

// Byte-wise comparison of two texts under the name case fold. Inline: most
// callers compare with texts of another length, which the first test settles.
inline bool CaseInsensitiveEquals(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
	{
		if (NameCaseFold[(unsigned char)a[i]] != NameCaseFold[(unsigned char)b[i]])
			return false;
	}
	return true;
}
