/*
 * Exercises File, StagedFileWriter and Directory on real files, mostly inside scratch folders.
 * WriteRaw and ReadRaw prepare and inspect files through standard streams, so the results of File
 * are judged from outside it. Entries shows whether a temporary file stayed behind, and ErrorOf
 * turns a raised error into text that can be compared. Some tests change state that belongs to the
 * whole process, such as the file-size limit, signal handling, the environment or the current
 * folder, and put it back for the tests that follow.
 */
#include "core/directory.h"
#include "core/file.h"

#include "errorcapture.h"
#include "scratch.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
	// Replaces whatever the file held. The stream closes on return, so the bytes can be read by
	// other means straight after the call.
	void WriteRaw(const fs::path& path, const std::string& bytes)
	{
		std::ofstream f(path, std::ios::binary);
		f.write(bytes.data(), (std::streamsize)bytes.size());
	}

	// A file that can't be opened also reads as an empty string, so a comparison with "" alone
	// doesn't prove that the file exists.
	std::string ReadRaw(const fs::path& path)
	{
		std::ifstream f(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	}

	// Sorted, because a directory iterator gives names in no fixed order. Hidden names are listed
	// too, so a leftover whose name starts with a dot would show.
	std::vector<std::string> Entries(const fs::path& folder)
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(folder))
			names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}

	// The message of an error raised through ThrowError: its first line (the
	// call stacks follow).
	template<typename F>
	std::string ErrorOf(F&& action)
	{
		try
		{
			action();
		}
		catch (const std::exception& e)
		{
			std::string text = e.what();
			// Without a newline find gives npos, and substr then returns the whole text.
			return text.substr(0, text.find('\n'));
		}
		// Returned rather than raised, so a test that expected an error fails with a readable
		// difference.
		return "(no error)";
	}

	// Sets an environment variable for one scope and restores it afterwards.
	class EnvGuard
	{
	public:
		// A null value unsets the variable for the scope, which differs from setting it to an
		// empty string.
		EnvGuard(const char* name, const char* value) : Name(name)
		{
			// The old value is copied into a string because setenv and unsetenv may invalidate the
			// pointer getenv returned.
			if (const char* old = std::getenv(name))
				Old = old;
			if (value)
				setenv(name, value, 1);
			else
				unsetenv(name);
		}
		~EnvGuard()
		{
			// An empty optional means the variable didn't exist before, so it is removed again
			// instead of being left empty.
			if (Old)
				setenv(Name, Old->c_str(), 1);
			else
				unsetenv(Name);
		}

	private:
		// Only the pointer is kept, so the name must outlive the guard; the tests here pass
		// literals.
		const char* Name;
		std::optional<std::string> Old;
	};
}

TEST(Files, ReadPastTheEndIsAnError)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "twelve.bin").string();
	WriteRaw(path, "0123456789AB");

	auto file = File::OpenExisting(path);
	EXPECT_EQ(file->Size(), 12);
	file->Seek(5, 0);
	char buffer[10] = {};
	// From offset 5 only 7 of the 12 bytes are left, so a request for 10 must raise instead of
	// quietly returning fewer.
	EXPECT_EQ(ErrorOf([&] { file->Read(buffer, 10); }), "ReadFile failed");

	// An exact read up to the end works.
	file->Seek(5, 0);
	file->Read(buffer, 7);
	EXPECT_EQ(std::string(buffer, 7), "56789AB");
	// The position is now 12, the very end, where a read of zero bytes must still not raise.
	file->Read(buffer, 0);
}

TEST(Files, SeekOrigins)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "twelve.bin").string();
	WriteRaw(path, "0123456789AB");
	auto file = File::OpenExisting(path);

	// Origin 2 counts from the end, 1 from the current position and 0 from the start: 12 - 4 = 8,
	// then 8 - 3 = 5.
	file->Seek(0, 2);
	EXPECT_EQ(file->Tell(), 12);
	file->Seek(-4, 2);
	EXPECT_EQ(file->Tell(), 8);
	file->Seek(-3, 1);
	EXPECT_EQ(file->Tell(), 5);
	file->Seek(2, 7); // an unknown origin counts as the start
	EXPECT_EQ(file->Tell(), 2);
	EXPECT_EQ(ErrorOf([&] { file->Seek(-1, 0); }), "SetFilePointerEx failed");
}

TEST(Files, ReadAllTextAndLines)
{
	struct Case
	{
		const char* name;
		std::string content;
		std::vector<std::string> lines;
	};
	// A line ends at LF and a CR before it stays in the line. An LF at the very end closes the
	// last line without opening another, so "\n\n" gives two empty lines, not three. The zero-byte
	// case passes explicit lengths, since a string built from a bare literal would stop at the
	// zero.
	const Case cases[] = {
		{"empty", "", {}},
		{"CR LF", "a\r\nb", {"a\r", "b"}},
		{"final LF", "a\n", {"a"}},
		{"two LF", "\n\n", {"", ""}},
		{"empty line inside", "a\n\nb", {"a", "", "b"}},
		{"no LF", "abc", {"abc"}},
		{"zero byte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
	};
	qetest::ScratchFolder folder;
	for (const Case& c : cases)
	{
		std::string path = (folder / "text.txt").string();
		WriteRaw(path, c.content);
		EXPECT_EQ(File::ReadAllText(path), c.content) << c.name;
		Array<std::string> lines = File::ReadAllLines(path);
		EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.name;
		Array<uint8_t> bytes = File::ReadAllBytes(path);
		EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.name;
	}
}

TEST(Files, OpenAndCreateErrorsNameThePath)
{
	qetest::ScratchFolder folder;
	std::string missing = (folder / "missing.u").string();
	EXPECT_EQ(ErrorOf([&] { File::OpenExisting(missing); }), "Could not open " + missing);
	EXPECT_EQ(ErrorOf([&] { File::ReadAllText(missing); }), "Could not open " + missing);
	// Linux lets a folder be opened for reading, so File has to turn it down itself for this error
	// to appear.
	EXPECT_EQ(ErrorOf([&] { File::OpenExisting(folder.Path().string()); }), "Could not open " + folder.Path().string());

	std::string noFolder = (folder / "no" / "file.ini").string();
	// The parent folder "no" doesn't exist, and creating a file must not make it.
	EXPECT_EQ(ErrorOf([&] { File::CreateAlways(noFolder); }), "Could not create " + noFolder);
	EXPECT_EQ(ErrorOf([&] { File::WriteAllText(noFolder, "x"); }), "Could not create " + noFolder);
}

TEST(Files, CreateAlwaysTruncatesAndSharesPosition)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "out.bin").string();
	// These 26 bytes are longer than the 5 written below, so a file that wasn't truncated would
	// show an old tail.
	WriteRaw(path, "old contents that are long");
	{
		auto file = File::CreateAlways(path);
		// The copy stands for the same open file with one position: "abc" moves it to 3 and "de"
		// goes on from there to 5.
		auto other = file;
		file->Write("abc", 3);
		other->Write("de", 2);
		EXPECT_EQ(file->Tell(), 5);
	}
	EXPECT_EQ(ReadRaw(path), "abcde");
}

TEST(Files, WriteAllReplacesTheFileAndLeavesNothingBehind)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "User.ini").string();
	File::WriteAllText(path, "first");
	EXPECT_EQ(ReadRaw(path), "first");
	// The two writes that follow replace the contents, and the check at the end expects these
	// permission bits to have survived both.
	chmod(path.c_str(), 0640);

	std::string big(300000, 'x');
	File::WriteAllBytes(path, big.data(), big.size());
	EXPECT_EQ(ReadRaw(path), big);
	File::WriteAllText(path, "");
	EXPECT_EQ(ReadRaw(path), "");
	EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640));
	EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"User.ini"});
}

// A write that fails part way (here: the file-size limit of the process is
// reached, which holds for root too) must leave the old file as it was.
TEST(Files, FailedWriteLeavesTheOldFile)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "Settings.json").string();
	WriteRaw(path, "old settings");

	struct rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	// Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
	// write fail with an error code that File can report.
	auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
	struct rlimit limited = old;
	// Only the soft limit is lowered; an unprivileged process couldn't raise the hard one again.
	// The 10000 bytes below don't fit into 4096, so the write breaks off part way.
	limited.rlim_cur = 4096;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
	std::string error = ErrorOf([&] { File::WriteAllText(path, std::string(10000, 'n')); });
	// Limit and handler are restored before the checks, because the limit holds for every file
	// this process writes. ErrorOf catches the exception, so this line is reached after a failed
	// write too.
	setrlimit(RLIMIT_FSIZE, &old);
	std::signal(SIGXFSZ, oldHandler);

	EXPECT_EQ(error, "WriteFile failed");
	EXPECT_EQ(ReadRaw(path), "old settings");
	EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"Settings.json"});
}

// A staged file shows no entry of its own while it is written: the folder
// holds only the old file until Commit puts the whole new one in its place
// (with the old one's permission bits), and a new target appears only then.
TEST(Files, StagedWriterShowsTheFileOnlyWhole)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "run.log").string();
	WriteRaw(path, "old");
	chmod(path.c_str(), 0640);
	std::string expected;
	{
		StagedFileWriter writer(path);
		for (int i = 0; i < 4000; i++)
		{
			std::string piece = "piece " + std::to_string(i) + "\n";
			writer.Write(piece);
			expected += piece;
		}
		// Larger than the buffer, in one call.
		std::string big(200000, 'b');
		writer.Write(big);
		expected += big;
		// Only some progress is asked for here; the exact total is compared after Commit, when
		// nothing may be left in the buffer.
		EXPECT_GT(writer.BytesWritten(), 0u);
		EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{ "run.log" });
		EXPECT_EQ(ReadRaw(path), "old");
		writer.Commit();
		EXPECT_EQ(writer.BytesWritten(), expected.size());
	}
	EXPECT_EQ(ReadRaw(path), expected);
	EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640));
	EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{ "run.log" });

	std::string fresh = (folder / "new.log").string();
	{
		StagedFileWriter writer(fresh);
		writer.Write("new");
		EXPECT_FALSE(fs::exists(fresh));
		writer.Commit();
	}
	EXPECT_EQ(ReadRaw(fresh), "new");
	EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{ "new.log", "run.log" }));
}

// A staged write that fails part way (the file-size limit), one given up
// before Commit, and one whose process is killed while it writes all leave
// the old file as it was and nothing beside it.
TEST(Files, StagedWriterLeavesNothingWhenItFailsOrIsCutShort)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "run.log").string();
	WriteRaw(path, "old");
	const std::vector<std::string> onlyOld{ "run.log" };

	struct rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
	struct rlimit limited = old;
	// The loop offers 100 * 10000 = 1000000 bytes, ten times the limit. Whether a Write or the
	// Commit meets it first depends on buffering, so both stand inside the action.
	limited.rlim_cur = 100000;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
	std::string error = ErrorOf([&]
		{
			StagedFileWriter writer(path);
			for (int i = 0; i < 100; i++)
				writer.Write(std::string(10000, 'n'));
			writer.Commit();
		});
	setrlimit(RLIMIT_FSIZE, &old);
	std::signal(SIGXFSZ, oldHandler);
	EXPECT_EQ(error, "WriteFile failed");
	EXPECT_EQ(ReadRaw(path), "old");
	EXPECT_EQ(Entries(folder.Path()), onlyOld);

	{
		StagedFileWriter writer(path);
		// The writer leaves its scope without Commit, so its destructor has to drop these bytes.
		writer.Write(std::string(300000, 'g'));
	}
	EXPECT_EQ(ReadRaw(path), "old");
	EXPECT_EQ(Entries(folder.Path()), onlyOld);

	// The pipe tells the parent when the child has done its writing, so the kill falls while a
	// staged file is surely open and not before.
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		StagedFileWriter writer(path);
		writer.Write(std::string(300000, 'k'));
		char byte = 1;
		if (write(ready[1], &byte, 1) != 1)
			_exit(1);
		// Keeps the writer alive until the kill. The loop is needed because pause returns after a
		// handled signal, and leaving the block would run the destructor.
		for (;;)
			pause();
	}
	// With the parent's own write end closed, a child that dies early makes the read below return
	// 0 instead of blocking forever.
	close(ready[1]);
	char byte = 0;
	EXPECT_EQ(read(ready[0], &byte, 1), 1);
	close(ready[0]);
	// SIGKILL can't be caught, so no destructor or handler of the child runs, and anything that
	// vanishes is cleared by the system.
	kill(child, SIGKILL);
	int status = 0;
	// Waits until the child is gone, and its descriptors with it, before the folder is looked at.
	waitpid(child, &status, 0);
	EXPECT_TRUE(WIFSIGNALED(status));
	EXPECT_EQ(ReadRaw(path), "old");
	EXPECT_EQ(Entries(folder.Path()), onlyOld);
}

TEST(Files, WriteOntoAFolderFailsAndLeavesIt)
{
	qetest::ScratchFolder folder;
	fs::create_directory(folder / "Save");
	WriteRaw(folder / "Save" / "inside.txt", "kept");
	std::string path = (folder / "Save").string();
	// The error is the one for creating, not for writing: the folder in the way is reported like a
	// target that can't be made.
	EXPECT_EQ(ErrorOf([&] { File::WriteAllText(path, "x"); }), "Could not create " + path);
	EXPECT_EQ(ReadRaw(folder / "Save" / "inside.txt"), "kept");
	EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"Save"});
}

TEST(Files, RenameAndDelete)
{
	qetest::ScratchFolder folder;
	std::string from = (folder / "new.tmp").string();
	std::string to = (folder / "Game.usa").string();
	WriteRaw(from, "new");
	WriteRaw(to, "old");
	File::Rename(from, to);
	EXPECT_EQ(ReadRaw(to), "new");
	EXPECT_FALSE(fs::exists(from));

	try
	{
		// The source went away with the first rename. The exception is caught here and not through
		// ErrorOf because its code and both paths are checked, and the target must stay as it was.
		File::Rename(from, to);
		ADD_FAILURE() << "renaming a missing file succeeded";
	}
	catch (const fs::filesystem_error& e)
	{
		EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
		EXPECT_EQ(e.path1(), from);
		EXPECT_EQ(e.path2(), to);
	}
	EXPECT_EQ(ReadRaw(to), "new");

	EXPECT_TRUE(File::Delete(to));
	EXPECT_FALSE(fs::exists(to));
	// Deleting a file that is already gone returns false and doesn't raise.
	EXPECT_FALSE(File::Delete(to));
}

TEST(Files, RenameAcrossFileSystems)
{
	std::string pattern = "/dev/shm/qe-files-XXXXXX";
	// mkdtemp writes the final name over the six X characters in the string's own buffer, so
	// pattern holds the real path afterwards.
	if (!mkdtemp(pattern.data()))
		GTEST_SKIP() << "/dev/shm is not writable";
	fs::path shm = pattern;
	qetest::ScratchFolder folder;
	struct stat a, b;
	// The system can't rename between file systems, so the test means something only if the two
	// device numbers differ. Otherwise the folder is removed first, because GTEST_SKIP leaves the
	// function.
	if (stat(shm.c_str(), &a) != 0 || stat(folder.Path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
	{
		fs::remove_all(shm);
		GTEST_SKIP() << "/dev/shm and " << folder.Path() << " are on the same file system";
	}

	std::string from = (shm / "Save1.usa").string();
	std::string to = (folder / "Save1.usa").string();
	std::string content(100000, 's');
	WriteRaw(from, content);
	WriteRaw(to, "old save");
	// Across file systems this has to copy the bytes and then remove the source, yet the outcome
	// must match a plain rename: target replaced, source gone, no extra entry.
	File::Rename(from, to);
	EXPECT_EQ(ReadRaw(to), content);
	EXPECT_FALSE(fs::exists(from));
	EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"Save1.usa"});

	// A failed copy keeps the target and removes its partial copy.
	std::string folderFrom = (shm / "AFolder").string();
	fs::create_directory(folderFrom);
	EXPECT_THROW(File::Rename(folderFrom, to), fs::filesystem_error);
	EXPECT_EQ(ReadRaw(to), content);
	EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"Save1.usa"});
	fs::remove_all(shm);
}

TEST(Files, CreateRecursive)
{
	qetest::ScratchFolder folder;
	std::string path = (folder / "a" / "b" / "c").string();
	Directory::CreateRecursive(path);
	EXPECT_TRUE(fs::is_directory(path));
	WriteRaw(folder / "a" / "b" / "c" / "keep", "k");
	Directory::CreateRecursive(path); // exists: nothing happens
	EXPECT_EQ(ReadRaw(folder / "a" / "b" / "c" / "keep"), "k");

	// The closing slash leaves an empty last component, which must not count as a folder to make.
	std::string trailing = (folder / "x" / "y").string() + "/";
	Directory::CreateRecursive(trailing);
	EXPECT_TRUE(fs::is_directory(folder / "x" / "y"));

	// A file in the way of a parent.
	WriteRaw(folder / "file", "f");
	// "file" is a regular file, so nothing can be made below it. The message names the whole
	// requested path, not the parent that stopped it.
	std::string blocked = (folder / "file" / "sub" / "deeper").string();
	try
	{
		Directory::CreateRecursive(blocked);
		ADD_FAILURE() << "created a folder below a file";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_EQ(std::string(e.what()), "Could not create directory for path " + blocked + ": Not a directory");
	}
}

TEST(Files, ResolvePathCase)
{
	qetest::ScratchFolder folder;
	fs::create_directories(folder / "Games" / "Unreal" / "System");
	WriteRaw(folder / "Games" / "Unreal" / "System" / "Engine.u", "e");
	const fs::path& root = folder.Path();

	struct Case
	{
		const char* input;
		const char* expected;
	};
	// Components are matched against the disk one by one, ignoring case. For
	// "games/Missing/SYSTEM/engine.u", "games" becomes "Games", "Missing" has no match, and from
	// there on the input is kept even though a System folder exists elsewhere.
	const Case cases[] = {
		{"GAMES/UNREAL/system/ENGINE.u", "Games/Unreal/System/Engine.u"},
		{"Games/Unreal/System/Engine.u", "Games/Unreal/System/Engine.u"},
		{"games/unreal/SYSTEM", "Games/Unreal/System"},
		// A file still to be made: its folder gets the disk's spelling.
		{"games/unreal/system/User.ini", "Games/Unreal/System/User.ini"},
		// After the first component without a match the input's spelling stays.
		{"games/Missing/SYSTEM/engine.u", "Games/Missing/SYSTEM/engine.u"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Directory::ResolvePathCase(root / c.input), root / c.expected) << c.input;
	// An empty path stays empty and doesn't turn into the current folder.
	EXPECT_EQ(Directory::ResolvePathCase(fs::path()), fs::path());

	// A relative path is resolved from the current folder, its first component included.
	fs::path oldCurrent = fs::current_path();
	fs::current_path(root);
	for (const Case& c : cases)
		EXPECT_EQ(Directory::ResolvePathCase(c.input), fs::path(c.expected)) << "relative " << c.input;
	// The current folder belongs to the whole process, and the old one is set again before the
	// scratch folder goes out of scope.
	fs::current_path(oldCurrent);
}

TEST(Files, LocalAppDataFolder)
{
	qetest::ScratchFolder folder;
	{
		// Neither "xdg" nor "data" exists yet, so the call must make the missing parents as well.
		fs::path data = folder / "xdg" / "data";
		EnvGuard xdg("XDG_DATA_HOME", data.c_str());
		EXPECT_EQ(Directory::LocalAppDataFolder(), data);
		EXPECT_TRUE(fs::is_directory(data));
	}
	{
		// A relative XDG_DATA_HOME is ignored.
		EnvGuard xdg("XDG_DATA_HOME", "relative/data");
		// The temporary path lives only to the end of this statement, which is enough because
		// setenv copies the value.
		EnvGuard home("HOME", (folder / "home").c_str());
		fs::path expected = folder / "home" / ".local" / "share";
		EXPECT_EQ(Directory::LocalAppDataFolder(), expected);
		EXPECT_TRUE(fs::is_directory(expected));
	}
	{
		EnvGuard xdg("XDG_DATA_HOME", nullptr);
		EnvGuard home("HOME", (folder / "home2").c_str());
		EXPECT_EQ(Directory::LocalAppDataFolder(), folder / "home2" / ".local" / "share");
	}
	{
		WriteRaw(folder / "notafolder", "f");
		EnvGuard xdg("XDG_DATA_HOME", (folder / "notafolder").c_str());
		try
		{
			Directory::LocalAppDataFolder();
			ADD_FAILURE() << "a file was taken for the data folder";
		}
		catch (const std::runtime_error& e)
		{
			// The folder comes from the variable itself here, so the message names that path with
			// nothing appended.
			EXPECT_EQ(std::string(e.what()), "The data folder " + (folder / "notafolder").string() +
				" is a file, not a folder. Set XDG_DATA_HOME to a folder you can write to keep saves, settings and logs there.");
		}
	}
	// A home the player can't write, and no XDG_DATA_HOME: the error names the
	// folder that can't be made, the system's reason and the way out.
	qetest::RunUnprivileged([]() {
		// Runs without privileges because root may write whatever the permission bits say, and the
		// expected error would never come.
		qetest::ScratchFolder scratch("qe-readonly-home");
		fs::path home = scratch / "home";
		fs::create_directories(home);
		// Read and execute without write: the home can be entered, but ".local" can't be made in
		// it.
		fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
		EnvGuard xdg("XDG_DATA_HOME", nullptr);
		EnvGuard homeVariable("HOME", home.c_str());
		EXPECT_EQ(qetest::ErrorText([]() { Directory::LocalAppDataFolder(); }),
			"The data folder " + (home / ".local" / "share").string() +
			" can't be made: Permission denied. Set XDG_DATA_HOME to a folder you can write to keep saves, settings and logs there.");
		// Write permission comes back so that the scratch folder can be emptied and removed.
		fs::permissions(home, fs::perms::owner_all);
	});
}

TEST(Files, ExeFolderHoldsThisProgram)
{
	std::string folder = Directory::ExeFolder();
	ASSERT_FALSE(folder.empty());
	// The folder ends in a slash so that callers can append a file name directly, as the last
	// check does.
	EXPECT_EQ(folder.back(), '/');
	// On Linux this link points to the running binary, which gives its name without relying on the
	// command line.
	std::string program = fs::read_symlink("/proc/self/exe").filename().string();
	EXPECT_TRUE(fs::is_regular_file(folder + program)) << folder << program;
}
