/*
 * Puts a group of file writes and removals in place as one unit, using temporary names, a journal
 * and renames. Stage and Remove only fill two lists; Commit checks and flushes them, turns them
 * into journal entries relative to the root, and names the journal. TakeJournalSteps then carries
 * out the entries, and Recover runs the same function on a journal read back from disk, so each
 * step must be repeatable. The committed flag decides who owns the staged files: this object
 * before the journal has its name, the journal afterwards.
 */
#include "core/savecommit.h"

#include "core/diskflush.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/logger.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

const char* const SaveCommit::JournalName = "SaveCommit.journal";

namespace
{
	// ParseJournal compares this whole line, so changing it makes journals already on disk count
	// as damaged.
	constexpr const char* JournalHeader = "QuorvelSaveCommit 1";

	// One step of a journal, paths relative to the root.
	struct JournalEntry
	{
		bool Move = false; // else a removal
		std::string Staged;
		std::string Target;
	};

	std::string ErrnoText(int error)
	{
		return std::error_code(error, std::system_category()).message();
	}

	// Uses lstat, so a symbolic link to a folder is not a folder here, and DeleteStagedEntry
	// unlinks such a link without entering it.
	bool IsFolder(const std::string& path)
	{
		struct stat st;
		return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
	}

	bool Exists(const std::string& path)
	{
		struct stat st;
		return lstat(path.c_str(), &st) == 0;
	}

	bool IsEmptyFolder(const std::string& path)
	{
		std::error_code ec;
		// An error counts as not empty, so Commit refuses a folder it can't look into.
		return fs::is_empty(path, ec) && !ec;
	}

	std::string Join(const std::string& root, const std::string& relative)
	{
		return relative.empty() ? root : root + "/" + relative;
	}

	// A relative path that stays inside its root: no empty, "." or ".."
	// parts, nothing absolute, and no tab or line break (the journal's
	// separators).
	bool IsInsideRelative(const std::string& relative)
	{
		if (relative.empty() || relative.front() == '/' || relative.find_first_of("\t\n\r") != std::string::npos)
			return false;
		size_t start = 0;
		// The bound includes size() so that a trailing slash yields an empty last part: "a/"
		// reaches start 2, equal to its size, and is refused.
		while (start <= relative.size())
		{
			size_t end = relative.find('/', start);
			if (end == std::string::npos)
				end = relative.size();
			const std::string_view part(relative.data() + start, end - start);
			if (part.empty() || part == "." || part == "..")
				return false;
			start = end + 1;
		}
		return true;
	}

	// Paths are written without escaping. This works because Relative has already refused tabs and
	// line breaks in each path that Commit passes in.
	std::string JournalText(const std::vector<JournalEntry>& entries)
	{
		std::string text = std::string(JournalHeader) + "\n";
		for (const JournalEntry& entry : entries)
		{
			if (entry.Move)
				text += "move\t" + entry.Staged + "\t" + entry.Target + "\n";
			else
				text += "remove\t" + entry.Target + "\n";
		}
		// The closing line lets ParseJournal tell a whole journal from one cut off neatly between
		// two lines.
		text += "end\n";
		return text;
	}

	// The entries of a journal's text; false when it is not one whole.
	bool ParseJournal(const std::string& text, std::vector<JournalEntry>& entries)
	{
		std::vector<std::string> lines;
		size_t start = 0;
		while (start < text.size())
		{
			const size_t end = text.find('\n', start);
			if (end == std::string::npos)
				return false; // cut short
			lines.push_back(text.substr(start, end - start));
			start = end + 1;
		}
		// Two lines are the least that is valid: the header and "end", with no steps between.
		if (lines.size() < 2 || lines.front() != JournalHeader || lines.back() != "end")
			return false;
		for (size_t i = 1; i + 1 < lines.size(); i++)
		{
			const std::string& line = lines[i];
			JournalEntry entry;
			if (line.rfind("move\t", 0) == 0)
			{
				// The search starts after the five characters of "move\t". For "move\tx\ty" the
				// tab is found at 6, which gives Staged "x" and Target "y". A further tab would
				// land in Target and be refused below.
				const size_t tab = line.find('\t', 5);
				if (tab == std::string::npos)
					return false;
				entry.Move = true;
				entry.Staged = line.substr(5, tab - 5);
				entry.Target = line.substr(tab + 1);
				// The source must bear a temporary name and, below, the target must not, so a
				// journal can't move an ordinary file away or touch the journal itself.
				if (!IsInsideRelative(entry.Staged) || !SaveCommit::IsStagedName(fs::path(entry.Staged).filename().string()))
					return false;
			}
			else if (line.rfind("remove\t", 0) == 0)
				entry.Target = line.substr(7);
			else
				return false;
			if (!IsInsideRelative(entry.Target) || SaveCommit::IsStagedName(fs::path(entry.Target).filename().string()) ||
				entry.Target == SaveCommit::JournalName)
				return false;
			entries.push_back(std::move(entry));
		}
		return true;
	}

	// Takes the journal's steps, each one that is already taken passed
	// over, so that taking them again after a process ended among them
	// completes them; flushes the folders they changed, then deletes the
	// journal. Raises the first step the system refuses.
	void TakeJournalSteps(const std::string& root, const std::vector<JournalEntry>& entries)
	{
		// A set, so that a folder with several changed files is flushed once.
		std::set<std::string> changed;
		for (const JournalEntry& entry : entries)
		{
			const std::string target = Join(root, entry.Target);
			if (entry.Move)
			{
				const std::string staged = Join(root, entry.Staged);
				if (!Exists(staged))
					continue; // moved before the process ended
				DiskFlush::Step("rename", target);
				if (rename(staged.c_str(), target.c_str()) != 0)
					ThrowError("Could not put " + target + " in place: " + ErrnoText(errno));
			}
			else
			{
				DiskFlush::Step("unlink", target);
				// A file that is already gone counts as removed, which lets a repeated run pass
				// over this step.
				if (unlink(target.c_str()) != 0 && errno != ENOENT)
					ThrowError("Could not remove " + target + ": " + ErrnoText(errno));
			}
			changed.insert(DiskFlush::FolderOf(target));
		}
		// The folders are flushed before the journal is deleted. In the other order a power cut
		// could lose a rename with no journal left to repeat it.
		for (const std::string& folder : changed)
			DiskFlush::FlushFolder(folder);
		const std::string journal = Join(root, SaveCommit::JournalName);
		DiskFlush::Step("unlink", journal);
		if (unlink(journal.c_str()) != 0 && errno != ENOENT)
			ThrowError("Could not remove " + journal + ": " + ErrnoText(errno));
		DiskFlush::FlushFolder(root);
	}

	// Deletes a staged file, or a staged folder with what it holds.
	void DeleteStagedEntry(const std::string& path)
	{
		// A folder has to be emptied before rmdir can take it. Results are ignored here, so an
		// entry that can't be deleted simply stays.
		if (IsFolder(path))
		{
			std::error_code ec;
			for (const fs::directory_entry& inner : fs::directory_iterator(path, ec))
				DeleteStagedEntry(inner.path().string());
			DiskFlush::Step("rmdir", path);
			rmdir(path.c_str());
		}
		else
		{
			DiskFlush::Step("unlink", path);
			unlink(path.c_str());
		}
	}

	// True when the name ends in the suffix, letter case aside.
	bool EndsWithNoCase(const std::string& name, const std::string& suffix)
	{
		// An empty suffix matches nothing, which is how Recover's default argument turns the
		// leftover rule off. The name must also be longer than the suffix: a file called just
		// ".tmp" does not match ".tmp".
		if (suffix.empty() || name.size() <= suffix.size())
			return false;
		return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
			[](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
	}

	// Deletes the staged entries of a folder, and its plain files whose names
	// end in the leftover suffix; returns how many.
	int DeleteStagedEntriesOf(const std::string& folder, const std::string& leftoverSuffix, std::vector<std::string>* subfolders)
	{
		int count = 0;
		std::error_code ec;
		fs::directory_iterator it(folder, ec);
		if (ec)
			return 0;
		// Paths are collected first and deleted after the loop, because changing a folder during
		// its iteration leaves it unspecified which entries the iterator still shows.
		std::vector<std::string> staged;
		for (; it != fs::directory_iterator(); it.increment(ec))
		{
			const std::string name = it->path().filename().string();
			std::error_code typeError;
			// The type of the entry itself, not of what a link points to, so linked folders are
			// not added to subfolders.
			const fs::file_type type = it->symlink_status(typeError).type();
			if (SaveCommit::IsStagedName(name) || (type == fs::file_type::regular && EndsWithNoCase(name, leftoverSuffix)))
				staged.push_back(it->path().string());
			else if (subfolders && type == fs::file_type::directory)
				subfolders->push_back(it->path().string());
			if (ec)
				break;
		}
		for (const std::string& path : staged)
		{
			DeleteStagedEntry(path);
			// Counts entries, not files: a staged folder adds one whatever it held.
			count++;
		}
		return count;
	}
}

// Normalised and without a trailing slash, because Relative compares this text as a prefix and
// expects the separator right after it: "save/" becomes "save". A lone "/" is kept.
SaveCommit::SaveCommit(std::string root) : root(fs::path(root).lexically_normal().string())
{
	while (this->root.size() > 1 && this->root.back() == '/')
		this->root.pop_back();
}

SaveCommit::~SaveCommit()
{
	// After the commit point the journal may still name the staged files, so they must be left for
	// Recover.
	if (!committed)
		DeleteStaged();
}

bool SaveCommit::IsStagedName(const std::string& fileName)
{
	// Staged files and folders, and a journal being written, are all
	// temporary names beside what they become.
	return File::IsTemporaryName(fileName);
}

std::string SaveCommit::Relative(const std::string& path) const
{
	// Normalising first resolves ".." parts, so with root "save" the path "save/a/../../x" becomes
	// "x" and is refused.
	const std::string normal = fs::path(path).lexically_normal().string();
	// The length test comes first and keeps the index in range. The separator test stops siblings
	// that share the prefix: with root "save", "save2/x" has '2' at index 4 and is refused.
	if (normal.size() <= root.size() + 1 || normal.compare(0, root.size(), root) != 0 || normal[root.size()] != '/')
		ThrowError("Could not create " + path + ": it is not inside the save folder " + root);
	std::string relative = normal.substr(root.size() + 1);
	if (!IsInsideRelative(relative) || relative == JournalName)
		ThrowError("Could not create " + path + ": no name a save can write");
	return relative;
}

// The pointer leads into moves, so the next push_back may invalidate it.
const SaveCommit::Move* SaveCommit::StagedFolderFor(const std::string& folder) const
{
	for (const Move& move : moves)
	{
		if (move.Folder && move.Target == folder)
			return &move;
	}
	return nullptr;
}

std::string SaveCommit::Stage(const std::string& target)
{
	if (committed)
		ThrowError("Could not create " + target + ": the save is already in place");
	const std::string relative = Relative(target);
	const std::string normal = Join(root, relative);
	// Targets are compared in their normalised form, so two spellings of one path share a staged
	// file.
	for (const Move& move : moves)
	{
		if (!move.Folder && move.Target == normal)
			return move.Staged;
	}
	if (std::find(removals.begin(), removals.end(), normal) != removals.end())
		ThrowError("Could not create " + target + ": the save removes it");

	const std::string folder = DiskFlush::FolderOf(normal);
	const std::string name = fs::path(normal).filename().string();
	std::string staged;
	// An existing folder takes a temporary file beside the target. A missing one is built under a
	// temporary name, and its files are created inside that.
	if (IsFolder(folder))
	{
		if (IsFolder(normal))
			ThrowError("Could not create " + target + ": a folder is in its place");
		staged = File::MakeTemporaryBeside(normal);
		if (staged.empty())
			ThrowError("Could not create " + target + ": " + ErrnoText(errno));
	}
	else
	{
		// A folder the save makes: staged whole beside its place.
		if (Exists(folder))
			ThrowError("Could not create " + target + ": " + folder + " is not a folder");
		// The first file of a new folder creates the staged folder; later files of the same folder
		// reuse it.
		const Move* folderMove = StagedFolderFor(folder);
		if (!folderMove)
		{
			// Only one missing level can be made: with root/slot missing, root/slot/a is accepted,
			// but root/x/slot/a is refused while root/x is missing.
			if (folder == root || !IsFolder(DiskFlush::FolderOf(folder)))
				ThrowError("Could not create " + target + ": its folder's folder is missing");
			std::string stagedFolder;
			// Between unlink and mkdir the name is free and something else may take it. mkdir then
			// fails with EEXIST and a new name is tried, up to 100 times.
			for (int attempt = 0; attempt < 100 && stagedFolder.empty(); attempt++)
			{
				std::string candidate = File::MakeTemporaryBeside(folder);
				if (candidate.empty())
					ThrowError("Could not create " + folder + ": " + ErrnoText(errno));
				// The claimed name, made a folder.
				DiskFlush::Step("unlink", candidate);
				unlink(candidate.c_str());
				DiskFlush::Step("mkdir", candidate);
				if (mkdir(candidate.c_str(), 0777) == 0)
					stagedFolder = candidate;
				else if (errno != EEXIST)
					ThrowError("Could not create " + folder + ": " + ErrnoText(errno));
			}
			if (stagedFolder.empty())
				ThrowError("Could not create " + folder);
			// Recorded as soon as it exists, so that DeleteStaged removes the folder even if
			// creating the file in it fails.
			moves.push_back({ stagedFolder, folder, true });
			folderMove = &moves.back();
		}
		// Built before the push_back below, which may move the element folderMove points to.
		staged = folderMove->Staged + "/" + name;
		DiskFlush::Step("create", staged);
		int fd;
		do
		{
			fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		} while (fd < 0 && errno == EINTR);
		if (fd < 0)
			ThrowError("Could not create " + target + ": " + ErrnoText(errno));
		close(fd);
	}
	// Target is the final path even for a file inside a staged folder, so Stage, Remove and Holds
	// find it by the name the caller uses.
	moves.push_back({ staged, normal, false });
	return staged;
}

void SaveCommit::StageBytes(const std::string& target, const void* data, size_t size)
{
	// Errors are raised again under the target's path, with the original reason kept.
	const std::string staged = Stage(target);
	try
	{
		auto file = File::CreateAlways(staged);
		file->Write(data, size);
	}
	catch (const std::exception& e)
	{
		ThrowError("Could not write " + target + ": " + ErrorMessageOf(e));
	}
}

void SaveCommit::StageCopy(const std::string& target, const std::string& source)
{
	const std::string staged = Stage(target);
	int in;
	do
	{
		in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
	} while (in < 0 && errno == EINTR);
	if (in < 0)
		ThrowError("Could not write " + target + ": could not open " + source + ": " + ErrnoText(errno));
	int out;
	do
	{
		// No O_CREAT, since Stage has made the file. O_TRUNC matters when the target was staged
		// before and its file already holds bytes.
		out = open(staged.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
	} while (out < 0 && errno == EINTR);
	if (out < 0)
	{
		// Saved before close, which may overwrite errno.
		const int error = errno;
		close(in);
		ThrowError("Could not write " + target + ": " + ErrnoText(error));
	}
	char buffer[64 * 1024];
	int error = 0;
	for (;;)
	{
		ssize_t got = read(in, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
		{
			error = errno;
			break;
		}
		if (got == 0)
			break;
		const char* data = buffer;
		size_t left = size_t(got);
		while (left > 0)
		{
			// write may take less than it was given: of 65536 bytes it may accept 40000, and the
			// loop then goes on with the remaining 25536.
			ssize_t put = write(out, data, left);
			if (put < 0 && errno == EINTR)
				continue;
			if (put <= 0)
			{
				// A write that takes nothing is reported as a full disk, as repeating it could
				// loop forever.
				error = put < 0 ? errno : ENOSPC;
				break;
			}
			data += put;
			left -= size_t(put);
		}
		if (error)
			break;
	}
	close(in);
	// close can report a write error that was held back until now. An earlier error keeps
	// precedence.
	if (close(out) != 0 && !error)
		error = errno;
	if (error)
		ThrowError("Could not write " + target + ": " + ErrnoText(error));
}

void SaveCommit::Remove(const std::string& target)
{
	if (committed)
		ThrowError("Could not remove " + target + ": the save is already in place");
	const std::string normal = Join(root, Relative(target));
	// Stage makes the opposite check, so no path is both written and removed, and the result does
	// not depend on the order of the journal's steps.
	for (const Move& move : moves)
	{
		if (move.Target == normal)
			ThrowError("Could not remove " + target + ": the save writes it");
	}
	if (std::find(removals.begin(), removals.end(), normal) == removals.end())
		removals.push_back(normal);
}

bool SaveCommit::Holds(const std::string& target) const
{
	// Unlike Relative this does not raise: a path outside the root is simply not held.
	const std::string normal = fs::path(target).lexically_normal().string();
	for (const Move& move : moves)
	{
		if (move.Target == normal)
			return true;
	}
	return std::find(removals.begin(), removals.end(), normal) != removals.end();
}

void SaveCommit::Commit()
{
	if (committed)
		ThrowError("The save into " + root + " is already in place");
	std::vector<JournalEntry> entries;
	std::string journalTemp;
	try
	{
		// What the steps could neither undo nor redo is refused here, before
		// anything moves.
		std::set<std::string> folders;
		for (const Move& move : moves)
		{
			// Files in a staged folder are flushed but get no journal entry, because renaming the
			// folder carries them along. A new slot with two files gives a single move.
			const bool inStagedFolder = !move.Folder && StagedFolderFor(DiskFlush::FolderOf(move.Target));
			if (move.Folder)
			{
				// An empty folder may stand in the way, since rename replaces an empty folder with
				// another folder.
				if (Exists(move.Target) && !(IsFolder(move.Target) && IsEmptyFolder(move.Target)))
					ThrowError("Could not create " + move.Target + ": something else took its place");
				DiskFlush::FlushFolder(move.Staged);
			}
			else
			{
				if (IsFolder(move.Target))
					ThrowError("Could not create " + move.Target + ": a folder is in its place");
				DiskFlush::FlushFile(move.Staged);
			}
			if (!inStagedFolder)
			{
				folders.insert(DiskFlush::FolderOf(move.Target));
				entries.push_back({ true, Relative(move.Staged), Relative(move.Target) });
			}
		}
		for (const std::string& target : removals)
		{
			if (IsFolder(target))
				ThrowError("Could not remove " + target + ": it is a folder");
			entries.push_back({ false, std::string(), Relative(target) });
		}
		// Makes the staged names themselves durable before a journal refers to them.
		for (const std::string& folder : folders)
			DiskFlush::FlushFolder(folder);

		// The journal, whole and flushed, then named: the commit point.
		const std::string journal = Join(root, JournalName);
		// Written under a temporary name, so a process ended during the write leaves a file that
		// Recover sweeps away, not a partial journal under the real name.
		journalTemp = File::MakeTemporaryBeside(journal);
		if (journalTemp.empty())
			ThrowError("Could not create " + journal + ": " + ErrnoText(errno));
		const std::string text = JournalText(entries);
		try
		{
			auto file = File::CreateAlways(journalTemp);
			file->Write(text.data(), text.size());
			file->FlushToDisk(journalTemp);
		}
		catch (const std::exception& e)
		{
			ThrowError("Could not write " + journal + ": " + ErrorMessageOf(e));
		}
		DiskFlush::Step("rename", journal);
		if (rename(journalTemp.c_str(), journal.c_str()) != 0)
			ThrowError("Could not create " + journal + ": " + ErrnoText(errno));
		// Set directly after the rename, so that neither the handler below nor the destructor
		// deletes files the journal now needs.
		committed = true;
	}
	catch (...)
	{
		if (!journalTemp.empty() && !committed)
		{
			DiskFlush::Step("unlink", journalTemp);
			unlink(journalTemp.c_str());
		}
		if (!committed)
			DeleteStaged();
		throw;
	}

	try
	{
		// The journal's name must be on disk before the first step. Otherwise a power cut could
		// leave some files replaced and no record of the rest.
		DiskFlush::FlushFolder(root);
		TakeJournalSteps(root, entries);
	}
	catch (const std::exception& e)
	{
		ThrowError(ErrorMessageOf(e) + "; the save is put in place at the next start");
	}
}

void SaveCommit::DeleteStaged()
{
	// Files in staged folders go with their folders.
	for (auto it = moves.rbegin(); it != moves.rend(); ++it)
	{
		// Files inside a staged folder are skipped, as deleting the folder takes them too. The
		// lookup reads moves, so the lists are cleared only after the loop.
		if (it->Folder || !StagedFolderFor(DiskFlush::FolderOf(it->Target)))
			DeleteStagedEntry(it->Staged);
	}
	moves.clear();
	removals.clear();
}

void SaveCommit::Recover(const std::string& rootFolder, const std::string& leftoverSuffix)
{
	const std::string root = fs::path(rootFolder).lexically_normal().string();
	const std::string journal = Join(root, JournalName);
	// The journal is dealt with before the sweep below, which would otherwise delete the staged
	// files that its moves still need.
	if (Exists(journal))
	{
		std::vector<JournalEntry> entries;
		std::string text;
		bool read = true;
		try
		{
			text = File::ReadAllText(journal);
		}
		catch (const std::exception& e)
		{
			LogMessage("Could not read the unfinished save's journal " + journal + ": " + ErrorMessageOf(e));
			read = false;
		}
		if (read)
		{
			if (!ParseJournal(text, entries))
			{
				LogMessage("The unfinished save's journal " + journal + " is damaged: it is removed, and the save is not completed");
				DiskFlush::Step("unlink", journal);
				unlink(journal.c_str());
			}
			else
			{
				try
				{
					TakeJournalSteps(root, entries);
					LogMessage("Completed the save that was left unfinished in " + root);
				}
				catch (const std::exception& e)
				{
					LogMessage("Could not complete the save that was left unfinished in " + root + ": " + ErrorMessageOf(e));
					return; // the staged files are what completes it later
				}
			}
		}
	}

	std::vector<std::string> subfolders;
	// Only this call collects subfolders; the calls in the loop pass null, which limits the sweep
	// to one level below the root.
	int removed = DeleteStagedEntriesOf(root, leftoverSuffix, &subfolders);
	for (const std::string& folder : subfolders)
		removed += DeleteStagedEntriesOf(folder, leftoverSuffix, nullptr);
	if (removed > 0)
		LogMessage("Removed " + std::to_string(removed) + " files of an unfinished save in " + root);
}

void SaveCommit::PrepareRoot(const std::string& rootFolder)
{
	if (!IsFolder(rootFolder))
	{
		DiskFlush::Step("mkdir", rootFolder);
		// EEXIST is accepted when a folder is there now, as another process may have made it since
		// the check above.
		if (mkdir(rootFolder.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(rootFolder)))
			ThrowError("Could not create the save folder " + rootFolder + ": " + ErrnoText(errno));
		// Flushes the parent, which holds the new folder's name, so that the root itself outlasts
		// a power cut.
		DiskFlush::FlushFolder(DiskFlush::FolderOf(fs::path(rootFolder).lexically_normal().string()));
	}
	Recover(rootFolder);
}
