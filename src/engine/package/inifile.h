#pragma once

#include "core/array.h"
#include "core/namestring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The games' ini format held in memory: the configuration files and the
// localisation files. A file is parsed once into sections of keys, each key
// with the list of its values (a repeated key line adds a value). Section and
// key names are matched by IniNameHash alone, so names that differ only in
// ASCII case are one name. Written back either by merging changed values into
// the existing text (comments, order and line ends kept) or anew, always as
// UTF-8 with LF line ends (with UTF-8's byte order mark first only where the
// text would not read back as itself without it: see MergeInto). Values are
// written as IniValueLineText says, so that every value reads back as it was
// set.

// MurmurHash3 x86 32-bit, seed 0, over the name's bytes with 'A'..'Z' lowered.
uint32_t IniNameHash(std::string_view name);

// IniNameHash of a name given in pieces: Finish gives the hash of the pieces
// added so far, joined. Names that share their first pieces (the keys of an
// array's elements, "Name[0]", "Name[1]", ...) hash those pieces once: a copy
// taken after them goes on with each name's own last pieces.
class IniNameHasher
{
public:
	void Add(std::string_view piece);
	uint32_t Finish() const;

private:
	uint32_t hash = 0;
	uint32_t length = 0;
	// The bytes after the last whole block of four.
	uint32_t pendingCount = 0;
	char pending[4] = {};
};

// The bytes of an ini file as UTF-8, by the first rule that applies: FF FE
// first: UTF-16 little-endian (a last odd byte is dropped, lone surrogates
// become U+FFFD); EF BB BF first: the bytes after it; well-formed UTF-8 as it
// is; anything else is read as Windows-1252.
std::string DecodeIniText(std::string bytes);

// True when the text is well-formed UTF-8: shortest forms only, no surrogate
// code points, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view text);

// One line of ini text from the position on: blanks (spaces, tabs, CR, LF)
// before it are skipped, the line ends at the next CR or LF, and blanks at its
// end are cut off; the position moves past the line ends that follow. False
// at the end of the text.
bool IniReadLine(std::string_view text, size_t& position, std::string_view& line);

// Value converters shared with the settings objects. The errors are the texts
// of the Windows C++ library's stoi/stof, with " (value = <text>)" appended.
int32_t IniValueToInt(const std::string& text);
float IniValueToFloat(const std::string& text);
bool IniValueToBool(const std::string& text);
int32_t IniValueToFrequency(const std::string& text);
// A value as one ini line: without any CR or LF. (The writer keeps such a
// value whole, escaped as below; the console and travel options drop them.)
std::string IniSingleLineValue(const std::string& value);

// How a value stands on its key line (after the key given). The reader takes
// the text after the "=" as it is: backslashes and quotes are text (Windows
// paths such as "..\Maps\*.unr" are common), so the files the games ship
// read as they always did. A value that would not read back as itself
// written that way is escaped: one that holds a CR or LF (it would end the
// line and start others, which could be headers or keys of other sections),
// begins or ends with a space or tab (cut off when read), is not well-formed
// UTF-8 (the whole file would then be read as Windows-1252), itself begins
// with the backslash and double quote that mark the escaped form, or ends
// with "]" after a key that begins with "[" (a key read from a file may; the
// line would be a header). The escaped form is a backslash and a double
// quote, the value with each backslash doubled, CR as \r, LF as \n and each
// byte outside well-formed UTF-8 as \x and two upper-case hexadecimal
// digits, then a closing double quote. When read, a value of at least three
// characters that begins with \" and ends with " is unescaped (\\, \r, \n,
// \x and two hexadecimal digits of either case; any other backslash stays
// as it stands); every other value is taken as it stands. The games' files
// hold no value that begins with \" (a path holds no quote), and an older
// reader sees one line whatever the value.
std::string IniValueLineText(std::string_view value, std::string_view key = {});
// The value that a key line's text (after the "=" and its blanks, without the
// blanks at the line's end) stands for.
std::string IniValueFromLineText(std::string_view text);

// Whether the writer takes a section or key name: one that reads back as
// itself and starts no other line. A section name holds no CR, LF or "]" and
// is well-formed UTF-8; a key name is not empty, holds no CR, LF or "=", does
// not begin or end with a space or tab, does not begin with ";", "//" or "["
// (a comment or a header when read) and is well-formed UTF-8. SetValue and
// SetValues refuse any other name: nothing is set, and the refusal is logged
// once for each file, section and key.
bool IsWritableIniSectionName(std::string_view name);
bool IsWritableIniKeyName(std::string_view name);

std::string IniIntToString(int32_t value);
std::string IniByteToString(uint8_t value);
std::string IniFloatToString(float value);
std::string IniBoolToString(bool value);
std::string IniFrequencyToString(int32_t value);

struct IniKey
{
	std::string name;
	uint32_t nameHash = 0;
	Array<std::string> values;

	// index < 0 appends; an index below the count replaces that value; an index
	// at or beyond the count first pads the list with empty values.
	void SetValue(const std::string& value, int index);
};

struct IniSection
{
	std::string name;
	uint32_t nameHash = 0;
	Array<IniKey> keys;
	// A key was appended since the file was last written anew.
	bool keysAdded = false;
	// The keys of a long section by name hash: an open hash table of the hash
	// (high half) and the key index + 1 (low half; 0 for an empty slot), at
	// most half full. Empty while the section is short: its keys are walked.
	Array<uint64_t> keySlots;

	const IniKey* FindKey(uint32_t hash) const;
	// The index of the key with the name hash, or -1.
	int FindKeyIndex(uint32_t hash) const;
	// Makes the index ready for this many keys, so that adding up to that
	// many rebuilds nothing.
	void ReserveKeyIndex(uint64_t count);
	// Enters the last key of the list into the index: every key appended
	// to the list goes through here.
	void IndexLastKey();

private:
	void RebuildKeyIndex(uint64_t count);
	void EnterKey(uint64_t index);
};

class IniFile
{
public:
	// An empty file that no file on disk stands for yet (SaveAs gives it one).
	IniFile() = default;
	// Loads and parses the file: "Could not open " + path when it can't be read.
	explicit IniFile(const std::string& path);
	// A deep copy that is neither modified nor structurally changed.
	IniFile(const IniFile& other);
	IniFile& operator=(const IniFile& other);
	IniFile(IniFile&&) = default;
	IniFile& operator=(IniFile&&) = default;

	// The value, or the default when the section, the key or the value at the
	// index is missing (a negative index is missing) or the value is empty.
	std::string GetValue(NameString section, NameString key, const std::string& defaultValue = {}, int index = 0) const;
	// All values of the key, or the default when the section or key is missing.
	Array<std::string> GetValues(NameString section, NameString key, const Array<std::string>& defaultValues = {}) const;
	// The key of the section, or null when the section or key is missing. A key
	// that SetValues emptied is there, without values.
	const IniKey* FindKey(NameString section, NameString key) const;
	// Sets one value (index -1 appends); creates the section and key when
	// needed. Returns whether the structure changed since the last save. A
	// section or key name that IsWritableIniSectionName or IsWritableIniKeyName
	// refuses sets nothing (logged).
	bool SetValue(NameString section, NameString key, const std::string& value, int index = -1);
	// Replaces every value of the key by the list (one key line per value, in
	// order; an empty list leaves the key without lines); creates the section
	// and key when needed. Returns whether the structure changed since the last
	// save. Names are refused as by SetValue.
	bool SetValues(NameString section, NameString key, const Array<std::string>& values);

	// Typed getters: the default is written as text, looked up with GetValue
	// and converted back, so a malformed stored value raises the converter's error.
	std::string GetString(NameString section, NameString key, const std::string& defaultValue = {}, int index = 0) const;
	int32_t GetInt(NameString section, NameString key, int32_t defaultValue = 0, int index = 0) const;
	uint8_t GetByte(NameString section, NameString key, uint8_t defaultValue = 0, int index = 0) const;
	float GetFloat(NameString section, NameString key, float defaultValue = 0.0f, int index = 0) const;
	bool GetBool(NameString section, NameString key, bool defaultValue = false, int index = 0) const;
	int32_t GetFrequency(NameString section, NameString key, int32_t defaultValue = 0, int index = 0) const;

	// Merges into the file it came from.
	void Save();
	// Merges into an existing file when no section or key was added since the
	// last save, else writes the file anew.
	void SaveAs(const std::string& path);

	// Both do nothing when the path is the current file and nothing was set.
	// The merge keeps every line of the existing text whose value did not
	// change byte for byte (CR included); a changed value rewrites its line as
	// key=value; lines of a key beyond its values (SetValues shortened it) are
	// left out; values without a line go after the last key line of their
	// section; sections the text lacks are appended at its end. Either writes
	// UTF-8's byte order mark first when the text would begin with one anyway,
	// or is not well-formed UTF-8 (names read from a file that began with the
	// mark may not be), so that it reads back as written.
	void MergeInto(const std::string& path);
	// Every section as "[name]", its key=value lines and an empty line.
	void WriteAnew(const std::string& path);

	const Array<IniSection>& Sections() const
	{
		MakeAllKeys();
		return sections;
	}
	const IniSection* FindSection(uint32_t hash) const;
	const std::string& FileName() const { return fileName; }
	bool IsModified() const { return modified; }
	bool HasStructureChanged() const { return structureChanged; }

private:
	// A key line of the loaded text that is not yet a key of its section: where
	// it starts (at its name), its first = and its end (blanks cut off) in the
	// text, and the next line of its section.
	struct PendingLine
	{
		size_t start;
		size_t equals;
		size_t end;
		uint64_t next; // NoLine after the section's last line
	};
	struct PendingSection
	{
		uint64_t first;
		uint64_t last;
		uint64_t lines;
	};
	static constexpr uint64_t NoLine = UINT64_MAX;

	// Finds the sections and key lines of the loaded text.
	void Parse();
	// The keys of a section are made from their lines when the section is
	// first looked at, so that sections nobody asks for cost no more than
	// finding their lines.
	void MakeKeys(uint64_t section) const;
	void MakeAllKeys() const
	{
		if (sectionsPending != 0)
			MakeAllPendingKeys();
	}
	void MakeAllPendingKeys() const;
	IniSection& FindOrAddSection(std::string_view name, uint32_t hash);
	// The section, added when missing, with its keys made.
	IniSection& SectionToChange(std::string_view name, uint32_t hash);
	// Enters the section at the index into the section index.
	void IndexSection(uint64_t index);
	// The index of the section with the name hash, or -1; its keys may not be made yet.
	int SectionIndexOf(uint32_t hash) const;
	std::string GetValueByHash(uint32_t section, uint32_t key, const std::string& defaultValue, int index) const;
	std::string BuildMergedText(std::string_view existing) const;
	// True (and logged) when the writer refuses the section or key name.
	bool RefusesNames(const std::string& section, const std::string& key) const;
	bool NeedsWrite(const std::string& path) const { return modified || path != fileName; }

	bool modified = false;
	bool structureChanged = false;
	std::string fileName;
	// The keys of sections not looked at yet are filled in by const look-ups:
	// an IniFile is used by one thread at a time.
	mutable Array<IniSection> sections;
	// The loaded text and its key lines, kept until every section has its keys.
	mutable Array<char> pendingText;
	mutable Array<PendingLine> pendingLines;
	// By section index: the key lines of sections whose keys are not made yet.
	mutable Array<PendingSection> pendingSections;
	mutable uint64_t sectionsPending = 0;
	// The sections by name hash: an open hash table of section index + 1 (0
	// for an empty slot), at most half full; sections are only ever added.
	Array<uint32_t> sectionSlots;
};
