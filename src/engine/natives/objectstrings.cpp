// The string and name functions of script class Object. A script string is
// UTF-8 bytes: every length, position and count here counts bytes, every
// comparison compares bytes as unsigned values, and only the ASCII letters
// change case. None of these uses its object. Positions and counts from
// script are clamped into the string (computed in 64 bits, so no sum of two
// script ints overflows), so no function reads outside its text.

#include "natives/objectnatives.h"

#include "core/logger.h"
#include "core/namestring.h"
#include "package/propertyoffset.h"
#include "core/runninggame.h"
#include "vm/nativebinding.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace
{
	char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
	char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

	bool BytesEqual(const char* a, const char* b, size_t count, bool ignoreCase)
	{
		for (size_t i = 0; i < count; i++)
		{
			if (ignoreCase ? UpperAscii(a[i]) != UpperAscii(b[i]) : a[i] != b[i])
				return false;
		}
		return true;
	}

	// The offset of the first occurrence of what at or after from, or npos.
	size_t FindBytes(const std::string& text, const std::string& what, size_t from, bool ignoreCase)
	{
		if (!ignoreCase)
			return text.find(what, from);
		if (what.size() > text.size())
			return std::string::npos;
		for (size_t at = from; at <= text.size() - what.size(); at++)
		{
			if (BytesEqual(text.data() + at, what.data(), what.size(), ignoreCase))
				return at;
		}
		return std::string::npos;
	}

	int32_t Length32(const std::string& s) { return static_cast<int32_t>(static_cast<uint32_t>(s.size())); }

	// The length as script sees it, never above what the string holds.
	int64_t ScriptLength(const std::string& s) { return std::min<int64_t>(Length32(s), int64_t(s.size())); }

	void Len(const std::string& s, int32_t& result) { result = Length32(s); }

	void InStr(const std::string& s, const std::string& t, int32_t& result)
	{
		if (t.empty())
		{
			result = 0;
			return;
		}
		size_t at = s.size() < t.size() ? std::string::npos : s.find(t);
		result = at == std::string::npos ? -1 : int32_t(at);
	}

	// Searches from K (0 when omitted, negative or past the end).
	void InStrFrom(const std::string& s, const std::string& t, std::optional<int32_t> from, int32_t& result)
	{
		uint32_t k = static_cast<uint32_t>(from.value_or(0));
		if (k > s.size())
			k = 0;
		if (s.size() < t.size() || s.size() - k < t.size())
		{
			result = -1;
			return;
		}
		if (t.empty())
		{
			result = int32_t(k);
			return;
		}
		size_t at = s.find(t, k);
		result = at == std::string::npos ? -1 : int32_t(at);
	}

	// J bytes from offset I; a negative I shortens the piece.
	void Mid(const std::string& s, int32_t i, std::optional<int32_t> j, std::string& result)
	{
		int64_t length = ScriptLength(s);
		int64_t count = j ? int64_t(*j) : length;
		int64_t first = std::max<int64_t>(std::min<int64_t>(i, length), 0);
		int64_t last = std::max(std::min<int64_t>(length, int64_t(i) + count), first);
		result = s.substr(size_t(first), size_t(last - first));
	}

	int64_t HeadCount(const std::string& s, int32_t i)
	{
		return std::max<int64_t>(std::min<int64_t>(i, ScriptLength(s)), 0);
	}

	void Left(const std::string& s, int32_t i, std::string& result)
	{
		result = s.substr(0, size_t(HeadCount(s, i)));
	}

	void Right(const std::string& s, int32_t i, std::string& result)
	{
		int64_t n = HeadCount(s, i);
		result = s.substr(s.size() - size_t(n));
	}

	void Caps(std::string s, std::string& result)
	{
		std::transform(s.begin(), s.end(), s.begin(), UpperAscii);
		result = std::move(s);
	}

	void Locs(std::string s, std::string& result)
	{
		std::transform(s.begin(), s.end(), s.begin(), LowerAscii);
		result = std::move(s);
	}

	void Asc(const std::string& s, int32_t& result)
	{
		result = s.empty() ? 0 : int32_t(static_cast<unsigned char>(s[0]));
	}

	// One byte, the zero byte included.
	void Chr(int32_t i, std::string& result)
	{
		result = std::string(1, static_cast<char>(static_cast<uint32_t>(i) & 0xff));
	}

	void Concat(const std::string& a, const std::string& b, std::string& result)
	{
		// Into the result's own buffer, unless it is one of the operands.
		if (&result == &a || &result == &b)
			result = a + b;
		else
			result.assign(a).append(b);
	}
	void At(const std::string& a, const std::string& b, std::string& result) { result = a + " " + b; }

	void ConcatEqual(std::string& a, std::string b, std::string& result)
	{
		a += b;
		result = a;
	}

	// Byte-wise, as unsigned bytes; a proper prefix is the smaller.
	void Less(const std::string& a, const std::string& b, BitfieldBool& result) { result = a.compare(b) < 0; }
	void Greater(const std::string& a, const std::string& b, BitfieldBool& result) { result = a.compare(b) > 0; }
	void LessEqual(const std::string& a, const std::string& b, BitfieldBool& result) { result = a.compare(b) <= 0; }
	void GreaterEqual(const std::string& a, const std::string& b, BitfieldBool& result) { result = a.compare(b) >= 0; }
	void EqualEqual(const std::string& a, const std::string& b, BitfieldBool& result) { result = a == b; }
	void NotEqual(const std::string& a, const std::string& b, BitfieldBool& result) { result = a != b; }

	void ComplementEqual(const std::string& a, const std::string& b, BitfieldBool& result)
	{
		result = a.size() == b.size() && BytesEqual(a.data(), b.data(), a.size(), true);
	}

	// Every occurrence of F in S replaced by R, left to right. The search
	// goes on after each inserted replacement, so text that a replacement
	// forms (or a replacement that holds F) is not replaced again; an empty F
	// leaves S as it is.
	void ReplaceStr(std::string s, std::string f, std::string r, std::optional<bool> ignoreCase, std::string& result)
	{
		if (!f.empty())
		{
			bool fold = ignoreCase.value_or(false);
			size_t from = 0;
			while (from <= s.size())
			{
				size_t at = FindBytes(s, f, from, fold);
				if (at == std::string::npos)
					break;
				s.replace(at, f.size(), r);
				from = at + r.size();
			}
		}
		result = std::move(s);
	}

	// Repl(Src, Match, With, optional bCaseSensitive): ReplaceStr, ignoring
	// case unless asked not to.
	void Repl(std::string s, std::string f, std::string r, std::optional<bool> caseSensitive, std::string& result)
	{
		ReplaceStr(std::move(s), std::move(f), std::move(r), !caseSensitive.value_or(false), result);
	}

	// A @= B: A becomes A, a blank and B.
	void AtEqual(std::string& a, std::string b, std::string& result)
	{
		a += " ";
		a += b;
		result = a;
	}

	// A -= B: every occurrence of B (ignoring case) taken out of A.
	void SubtractEqual(std::string& a, std::string b, std::string& result)
	{
		std::string removed;
		ReplaceStr(a, std::move(b), std::string(), true, removed);
		a = removed;
		result = a;
	}

	void StartsWith(const std::string& s, const std::string& p, std::optional<bool> ignoreCase, BitfieldBool& result)
	{
		result = s.size() >= p.size() && BytesEqual(s.data(), p.data(), p.size(), ignoreCase.value_or(false));
	}

	// S split at the first D: the text before it into L, the text after it
	// into R. S may be the variable of L or R itself: it is read whole first.
	void Divide(std::string s, std::string d, std::string& left, std::string& right, BitfieldBool& result)
	{
		size_t at = d.size() > s.size() ? std::string::npos : s.find(d);
		if (at == std::string::npos)
		{
			left = s;
			right.clear();
			result = false;
			return;
		}
		std::string before = s.substr(0, at);
		std::string after = s.substr(at + d.size());
		left = std::move(before);
		right = std::move(after);
		result = true;
	}

	// Zero-filled in front of everything, the minus sign included (-5 in 4
	// places is "00-5").
	void IntToStr(int32_t value, int32_t width, std::string& result)
	{
		std::string text = std::to_string(value);
		if (width > 0 && text.size() < size_t(width))
			text.insert(0, size_t(width) - text.size(), '0');
		result = std::move(text);
	}

	// Declared by the 227 patch, not carried out: their answers (false and
	// None) are the defaults of their results, so they read nothing.
	void ExtractString() { LogUnimplemented("Object.ExtractString() [U227]"); }
	void StringToName() { LogUnimplemented("Object.StringToName() [U227]"); }

	void EqualEqualName(const NameString& a, const NameString& b, BitfieldBool& result) { result = a == b; }
	void NotEqualName(const NameString& a, const NameString& b, BitfieldBool& result) { result = a != b; }

	bool EngineVersion220() { return RunningGame().EngineVersion >= 220; }

	void RegisterEveryGame()
	{
		const char* object = "Object";
		RegisterVMNativeFunc_2(object, "Asc", &Asc, EngineVersion220() ? 237 : 0);
		RegisterVMNativeFunc_2(object, "Caps", &Caps, 235);
		RegisterVMNativeFunc_2(object, "Chr", &Chr, EngineVersion220() ? 236 : 0);
		RegisterVMNativeFunc_3(object, "ComplementEqual_StrStr", &ComplementEqual, 124);
		RegisterVMNativeFunc_3(object, "Concat_StrStr", &Concat, 112);
		RegisterVMNativeFunc_3(object, "EqualEqual_NameName", &EqualEqualName, 254);
		RegisterVMNativeFunc_3(object, "EqualEqual_StrStr", &EqualEqual, 122);
		// The index the games' Core package gives the string ">" operator.
		RegisterVMNativeFunc_3(object, "Greater_StrStr", &Greater, 116);
		RegisterVMNativeFunc_3(object, "GreaterEqual_StrStr", &GreaterEqual, 121);
		if (RunningGame().IsUnreal227())
			RegisterVMNativeFunc_4(object, "InStr", &InStrFrom, 126);
		else
			RegisterVMNativeFunc_3(object, "InStr", &InStr, 126);
		RegisterVMNativeFunc_3(object, "Left", &Left, 128);
		RegisterVMNativeFunc_2(object, "Len", &Len, 125);
		RegisterVMNativeFunc_3(object, "Less_StrStr", &Less, 115);
		RegisterVMNativeFunc_3(object, "LessEqual_StrStr", &LessEqual, 120);
		RegisterVMNativeFunc_4(object, "Mid", &Mid, 127);
		RegisterVMNativeFunc_3(object, "NotEqual_NameName", &NotEqualName, 255);
		RegisterVMNativeFunc_3(object, "NotEqual_StrStr", &NotEqual, 123);
		RegisterVMNativeFunc_3(object, "Right", &Right, 234);
	}

	void RegisterUnreal227()
	{
		const char* object = "Object";
		RegisterVMNativeFunc_5(object, "Divide", &Divide, 638);
		RegisterVMNativeFunc_0(object, "ExtractString", &ExtractString, 639);
		RegisterVMNativeFunc_3(object, "IntToStr", &IntToStr, 325);
		RegisterVMNativeFunc_2(object, "Locs", &Locs, 238);
		RegisterVMNativeFunc_5(object, "ReplaceStr", &ReplaceStr, 239);
		RegisterVMNativeFunc_4(object, "StartsWith", &StartsWith, 392);
		RegisterVMNativeFunc_0(object, "StringToName", &StringToName, 391);
	}

	// Engines up to 219 number the string functions a second time, at their
	// old indices; later ones put the "@" operator at 168.
	void RegisterStringNumbering()
	{
		const char* object = "Object";
		if (EngineVersion220())
		{
			RegisterVMNativeFunc_3(object, "At_StrStr", &At, 168);
			return;
		}
		RegisterVMNativeFunc_3(object, "Concat_StrStr", &Concat, 228);
		RegisterVMNativeFunc_3(object, "Less_StrStr", &Less, 197);
		RegisterVMNativeFunc_3(object, "Greater_StrStr", &Greater, 198);
		RegisterVMNativeFunc_3(object, "LessEqual_StrStr", &LessEqual, 199);
		RegisterVMNativeFunc_3(object, "GreaterEqual_StrStr", &GreaterEqual, 200);
		RegisterVMNativeFunc_3(object, "EqualEqual_StrStr", &EqualEqual, 201);
		RegisterVMNativeFunc_3(object, "NotEqual_StrStr", &NotEqual, 202);
		RegisterVMNativeFunc_3(object, "ComplementEqual_StrStr", &ComplementEqual, 168);
		RegisterVMNativeFunc_2(object, "Len", &Len, 204);
		RegisterVMNativeFunc_3(object, "InStr", &InStr, 205);
		RegisterVMNativeFunc_4(object, "Mid", &Mid, 206);
		RegisterVMNativeFunc_3(object, "Left", &Left, 207);
		RegisterVMNativeFunc_3(object, "Right", &Right, 208);
		RegisterVMNativeFunc_2(object, "Caps", &Caps, 209);
	}
}

void RegisterObjectStringNatives(ObjectNativeBlock block)
{
	switch (block)
	{
	case ObjectNativeBlock::EveryGame: RegisterEveryGame(); break;
	case ObjectNativeBlock::Unreal227: RegisterUnreal227(); break;
	case ObjectNativeBlock::StringNumbering: RegisterStringNumbering(); break;
	case ObjectNativeBlock::UnrealTournament:
		RegisterVMNativeFunc_3("Object", "ConcatEqual_StrStr", &ConcatEqual, 322);
		// The string natives that the 469 releases add to Object.
		if (RunningGame().MajorPatch >= 469)
		{
			RegisterVMNativeFunc_3("Object", "AtEqual_StrStr", &AtEqual, 323);
			RegisterVMNativeFunc_3("Object", "SubtractEqual_StrStr", &SubtractEqual, 324);
			RegisterVMNativeFunc_2("Object", "Locs", &Locs, 238);
			RegisterVMNativeFunc_5("Object", "Repl", &Repl, 239);
		}
		break;
	default: break;
	}
}
