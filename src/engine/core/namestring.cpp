#include "core/namestring.h"

Array<std::string> NameString::Texts;
std::unordered_map<std::string, NameString::Pair, NameString::TextHash, std::equal_to<>> NameString::SpellingMap;
std::unordered_map<std::string, int32_t, NameString::TextHash, std::equal_to<>> NameString::FoldedMap;

NameString NameString::Intern(std::string_view text)
{
	auto known = SpellingMap.find(text);
	if (known != SpellingMap.end())
		return NameString(known->second.FoldedIndex, known->second.TextIndex);

	if (Texts.Count == 0)
	{
		Texts.Add("None");
		FoldedMap.emplace("NONE", 0);
		SpellingMap.emplace("None", Pair{ 0, 0 });
	}

	if (text.empty())
		return NameString();

	std::string folded(text);
	for (char& c : folded)
		c = (char)NameCaseFold[(unsigned char)c];

	int32_t foldedIndex;
	auto it = FoldedMap.find(folded);
	if (it != FoldedMap.end())
	{
		foldedIndex = it->second;
	}
	else
	{
		foldedIndex = (int32_t)Texts.Count;
		Texts.Add(folded);
		FoldedMap.emplace(std::move(folded), foldedIndex);
	}

	int32_t textIndex = (int32_t)Texts.Count;
	std::string spelling(text);
	Texts.Add(spelling);
	SpellingMap.emplace(std::move(spelling), Pair{ foldedIndex, textIndex });
	return NameString(foldedIndex, textIndex);
}

bool CaseInsensitiveEquals(std::string_view a, std::string_view b)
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
