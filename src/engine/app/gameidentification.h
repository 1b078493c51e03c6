#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The known releases of the supported games. A release is told apart by the
// SHA-1 digest of its executable; the digest gives a KnownGameVersion, and that
// gives the values of the launch record.

// 1 to 38; 0 means not identified. 3 to 6, 8 and 17 name no release; 35 comes
// only from a 469d executable named "TacticalOps.exe", never from a digest.
using KnownGameVersion = int32_t;

constexpr KnownGameVersion UnrealTournament469d = 23;
constexpr KnownGameVersion TacticalOps469d = 35;

// The launch record values of one release. An EngineVersion of 0 means the
// record's engine version is its major patch.
struct KnownGameVersionInfo
{
	const char* GameName;
	int32_t EngineVersion;
	int32_t PatchMajor;
	int32_t PatchMinor;
	const char* VersionText;
};

// Lower-case 40-digit SHA-1 text to release; exact, case-sensitive match.
const std::map<std::string, KnownGameVersion>& KnownGameDigests();

// The release of a digest: KnownGameDigests, then the digests added for tests;
// 0 when neither has it.
KnownGameVersion FindGameByDigest(const std::string& digest);

// For tests, which can't have the games' executables: while the object lives,
// the digest stands for the release. Main thread only.
class ExtraGameDigest
{
public:
	ExtraGameDigest(std::string digest, KnownGameVersion version);
	~ExtraGameDigest();
	ExtraGameDigest(const ExtraGameDigest&) = delete;
	ExtraGameDigest& operator=(const ExtraGameDigest&) = delete;

private:
	std::string digest;
};

// The row of a release; null for a number that names none.
const KnownGameVersionInfo* FindKnownGameVersion(KnownGameVersion version);

// Every release number that names a release, in increasing order.
const KnownGameVersion* KnownGameVersionNumbers(int32_t* count);

// The engine versions of the known releases of the game of that name (the
// launch record's, as discovery fills it in), in increasing order, each once:
// the versions the engine runs that game's scripts with. Empty for a name no
// release has.
std::vector<int32_t> EngineVersionsOfGame(const std::string& gameName);

// The executable names tried in a System folder, in this order; the first one
// present decides. The game id is the name without its extension.
constexpr int KnownGameExecutableCount = 20;
extern const char* const KnownGameExecutables[KnownGameExecutableCount];

// Other names of the first Harry Potter title's executable, tried in this order
// when "HP.exe" is missing; each stands for "HP.exe".
struct AlternativeExecutableName
{
	const char* FileName;
	const char* StandsFor;
};
constexpr int HP1ExecutableNameCount = 4;
extern const AlternativeExecutableName HP1ExecutableNames[HP1ExecutableNameCount];
