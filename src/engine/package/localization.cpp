// The localisation files: the texts of each language, read from ini-format
// files named after a package with the language code as extension (Core.int,
// Core.det), and the [Public] Object= records that list what menus may offer.
#include "package/localization.h"

#include "core/directory.h"
#include "package/packagemanager.h"
#include "package/plainfilename.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// The text after the last ".", or the whole text without one: the class
	// under which an Object= record is filed ('Botpack.TournamentWeapon' goes
	// under TournamentWeapon).
	std::string_view AfterLastDot(std::string_view text)
	{
		size_t dot = text.rfind('.');
		return dot == std::string_view::npos ? text : text.substr(dot + 1);
	}

	// Calls visit(key, value) for each field of a record's text, in order, by
	// the rules of ParseParenthesizedKeyValues, which keeps the last value of
	// a key.
	template<typename Visit>
	void ForEachParenthesizedField(std::string_view text, Visit&& visit)
	{
		if (text.size() < 2 || text.front() != '(' || text.back() != ')')
			return;

		size_t last = text.size() - 1;
		size_t position = 1;
		while (position < last)
		{
			size_t equals = text.find('=', position);
			if (equals == std::string_view::npos)
				break;
			std::string_view key = text.substr(position, equals - position);
			size_t valueStart = equals + 1;
			if (valueStart < text.size() && text[valueStart] == '"')
			{
				size_t open = valueStart;
				if (open + 1 >= text.size())
					break;
				size_t close = text.find('"', open + 1);
				if (close == std::string_view::npos)
					break;
				visit(key, text.substr(open + 1, close - open - 1));
				size_t comma = text.find(',', close + 1);
				if (comma == std::string_view::npos)
					break;
				position = comma + 1;
			}
			else
			{
				if (valueStart >= text.size())
					break;
				size_t separator = valueStart;
				while (separator < text.size() && text[separator] != ',' && text[separator] != ')')
					separator++;
				if (separator == text.size())
					break;
				visit(key, text.substr(valueStart, separator - valueStart));
				position = separator + 1;
			}
		}
	}

	// A localised text without one pair of enclosing double quotes.
	std::string WithoutQuotes(const std::string& text)
	{
		if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
			return text.substr(1, text.size() - 2);
		return text;
	}

	struct FiledRecord
	{
		// In the record's text, which the file keeps.
		std::string_view classKey;
		IntObjectDesc desc;
	};

	// The Object= records of the [Public] section that name an object and its
	// class, with the class each is filed under; other records are ignored.
	std::vector<FiledRecord> ReadObjectRecords(const IniFile& file)
	{
		// The names' hashes never change: they are worked out once.
		static const uint32_t publicHash = IniNameHash("Public");
		static const uint32_t objectHash = IniNameHash("Object");
		std::vector<FiledRecord> records;
		const IniSection* section = file.FindSection(publicHash);
		const IniKey* objects = section ? section->FindKey(objectHash) : nullptr;
		if (!objects)
			return records;
		records.reserve(objects->values.Count);
		for (const std::string& value : objects->values)
		{
			// The fields are matched as names are: in any letter case.
			std::string_view name, cls, metaClass, description;
			ForEachParenthesizedField(value, [&](std::string_view key, std::string_view field) {
				if (CaseInsensitiveEquals(key, "Name"))
					name = field;
				else if (CaseInsensitiveEquals(key, "Class"))
					cls = field;
				else if (CaseInsensitiveEquals(key, "MetaClass"))
					metaClass = field;
				else if (CaseInsensitiveEquals(key, "Description"))
					description = field;
			});
			if (name.empty() || cls.empty())
				continue;
			FiledRecord record;
			record.classKey = AfterLastDot(metaClass.empty() ? cls : metaClass);
			record.desc.Name = NameString(name);
			record.desc.Class = NameString(cls);
			if (!metaClass.empty())
				record.desc.MetaClass = NameString(metaClass);
			record.desc.Description = std::string(description);
			records.push_back(std::move(record));
		}
		return records;
	}

	// Byte order under the name case fold: a listing order that does not depend
	// on the file system.
	bool FoldedLess(const std::string& a, const std::string& b)
	{
		return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
			[](char x, char y) { return NameCaseFold[(unsigned char)x] < NameCaseFold[(unsigned char)y]; });
	}

	// Looked for once per package: what is not found leaves an empty file behind,
	// so that later look-ups do not search again.
	std::shared_ptr<IniFile> FindLocalizationFile(const PackageManager& manager, const std::string& languageName, const std::string& englishName)
	{
		try
		{
			if (manager.launchInfo.IsUnreal227Patch11() || (manager.IsUnrealTournament469() && manager.launchInfo.MinorPatch > 3))
			{
				fs::path localized = Directory::ResolvePathCase(manager.gameFolder / "SystemLocalized");
				fs::path languageFile = Directory::ResolvePathCase(localized / manager.Language / languageName);
				if (Directory::IsRegularFile(languageFile))
					return std::make_shared<IniFile>(languageFile.string());
				fs::path englishFile = Directory::ResolvePathCase(localized / "int" / englishName);
				if (Directory::IsRegularFile(englishFile))
					return std::make_shared<IniFile>(englishFile.string());
			}

			fs::path languageFile = Directory::ResolvePathCase(manager.systemFolder / languageName);
			if (Directory::Exists(languageFile) && !Directory::IsFolder(languageFile))
				return std::make_shared<IniFile>(languageFile.string());
			return std::make_shared<IniFile>(Directory::ResolvePathCase(manager.systemFolder / englishName).string());
		}
		catch (const std::exception&)
		{
			return std::make_shared<IniFile>();
		}
	}
}

std::map<NameString, std::string> ParseParenthesizedKeyValues(const std::string& text)
{
	std::map<NameString, std::string> fields;
	ForEachParenthesizedField(text, [&](std::string_view key, std::string_view value) { fields[NameString(key)] = std::string(value); });
	return fields;
}

void PackageManager::LoadLocalization()
{
	// Only files directly in the System folder whose extension is the language
	// code, letter case included (Core.INT is not read for "int"). A folder that
	// cannot be listed ends the construction. The files are read when first
	// asked for: a look-up needs its package's file only, and the Object=
	// records are asked for by menus, long after start-up.
	std::string extension = "." + Language;
	std::vector<std::string> files = Directory::ListFileNames(systemFolder);
	std::erase_if(files, [&](const std::string& name) { return Directory::FileNameExtension(name) != extension; });
	std::sort(files.begin(), files.end(), FoldedLess);

	listedLanguage = NameString(Language);
	for (const std::string& name : files)
	{
		NameString fileName(name);
		if (localizationFiles.count(fileName) || unreadLocalizationFiles.count(fileName))
			continue;
		listedLocalizationFiles.push_back(fileName);
		unreadLocalizationFiles.emplace(fileName, Directory::JoinFileName(systemFolder.native(), name));
	}
}

void PackageManager::ReadListedLocalizationFile(const NameString& fileName, std::shared_ptr<IniFile>& entry)
{
	if (unreadLocalizationFiles.empty())
		return;
	auto listed = unreadLocalizationFiles.find(fileName);
	if (listed == unreadLocalizationFiles.end())
		return;
	std::string path = std::move(listed->second);
	unreadLocalizationFiles.erase(listed);
	try
	{
		entry = std::make_shared<IniFile>(path);
	}
	catch (const std::exception&)
	{
		// Unreadable: skipped, as if never listed; a look-up searches for it.
	}
}

void PackageManager::FileIntObjects()
{
	// Filed once: the list is emptied, whatever happens to each file.
	const std::vector<NameString> listed = std::exchange(listedLocalizationFiles, {});
	for (const NameString& fileName : listed)
	{
		std::shared_ptr<IniFile> file;
		auto known = localizationFiles.find(fileName);
		if (known != localizationFiles.end())
			file = known->second;
		if (!file)
		{
			ReadListedLocalizationFile(fileName, file);
			if (!file)
				continue;
		}
		std::vector<FiledRecord> records;
		try
		{
			records = ReadObjectRecords(*file);
		}
		catch (const std::exception&)
		{
			continue; // a file with a bad record adds none; the others still count
		}
		std::map<NameString, Array<IntObjectDesc>>& byClass = intObjects[listedLanguage];
		for (FiledRecord& record : records)
			byClass[NameString(record.classKey)].Add(std::move(record.desc));
		localizationFiles.try_emplace(fileName, std::move(file));
	}
}

std::string PackageManager::Localize(const NameString& package, const NameString& section, const NameString& key, int index)
{
	// The engine's own device classes have no localisation file.
	static const NameString engine("Engine");
	static const NameString classCaption("ClassCaption");
	if (package == engine && key == classCaption)
	{
		if (section == "QuorvelRenderDevice")
			return "Quorvel Graphics";
		if (section == "QuorvelAudioDevice")
			return "Quorvel Audio";
		if (section == "QuorvelNetworkDevice")
			return "Quorvel Network";
	}

	const IniSection* inSection = LocalizedSection(package, section);
	return LocalizedValue(inSection ? inSection->FindKey(IniNameHash(key.ToString())) : nullptr, index);
}

const IniSection* PackageManager::LocalizedSection(const NameString& package, const NameString& section)
{
	LastLocalizeLookUp& last = lastLocalizeLookUp;
	if (last.packageText != package.TextIndex || last.language != Language)
	{
		last.file = LocalizationFileOf(package);
		// Only a file found is kept: a name that is no file name is checked anew.
		last.packageText = last.file ? package.TextIndex : -1;
		last.language = Language;
	}
	const IniFile* file = last.file;
	if (!file)
		return nullptr;
	if (last.sectionText != section.TextIndex)
	{
		last.sectionHash = IniNameHash(section.ToString());
		last.sectionText = section.TextIndex;
	}
	return file->FindSection(last.sectionHash);
}

std::string LocalizedValue(const IniKey* key, int index)
{
	// GetValue's rules with an empty default, the value copied once.
	if (!key || index < 0 || uint64_t(index) >= key->values.Count)
		return std::string();
	return WithoutQuotes(key->values[uint64_t(index)]);
}

Array<std::string> PackageManager::LocalizeValues(const NameString& package, const NameString& section, const NameString& key)
{
	IniFile* file = LocalizationFileOf(package);
	Array<std::string> values = file ? file->GetValues(section, key) : Array<std::string>();
	for (std::string& value : values)
		value = WithoutQuotes(value);
	return values;
}

IniFile* PackageManager::LocalizationFileOf(const NameString& package)
{
	// Spelled before a name is made of it: adding a name moves the name
	// table's texts, the package's spelling among them.
	const std::string& spelling = package.ToString();
	std::string languageName;
	languageName.reserve(spelling.size() + 1 + Language.size());
	languageName.append(spelling).append(1, '.').append(Language);
	std::string_view packageName = std::string_view(languageName).substr(0, spelling.size());
	// Package names come from scripts and become file names: nothing else is looked for.
	if (!IsPlainFileName(packageName) || !IsPlainFileName(languageName))
		return nullptr;

	NameString languageKey(languageName);
	std::shared_ptr<IniFile>& file = localizationFiles[languageKey];
	if (!file)
		ReadListedLocalizationFile(languageKey, file);
	if (file)
		return file.get();
	std::string englishName = std::string(packageName) + ".int";
	NameString englishKey(englishName);
	std::shared_ptr<IniFile>& english = localizationFiles[englishKey];
	if (!english)
		ReadListedLocalizationFile(englishKey, english);
	file = english;
	if (!file)
		file = FindLocalizationFile(*this, languageName, englishName);
	return file.get();
}

Array<IntObjectDesc>& PackageManager::GetIntObjects(const NameString& className)
{
	// A copy: adding a name moves the name table's texts, the class name's among them.
	NameString classKey(std::string(AfterLastDot(className.ToString())));
	if (!listedLocalizationFiles.empty())
		FileIntObjects();
	auto language = intObjects.find(NameString(Language));
	if (language != intObjects.end())
	{
		auto found = language->second.find(classKey);
		if (found != language->second.end())
			return found->second;
	}
	return intObjects[NameString("int")][classKey];
}
