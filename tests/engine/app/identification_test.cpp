#include "app/gameidentification.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
	// The release tables written out a second time, apart from the engine's
	// own, and compared with it both ways.
	struct Release
	{
		KnownGameVersion Version;
		const char* GameName;
		int32_t EngineVersion;
		int32_t PatchMajor;
		int32_t PatchMinor;
		const char* VersionText;
	};

	const Release Releases[] = {
	{ 1, "Unreal", 0, 200, 0, "200" },
	{ 2, "Unreal", 0, 209, 0, "209" },
	{ 7, "Unreal", 0, 220, 0, "220" },
	{ 9, "Unreal", 0, 224, 22, "224v" },
	{ 10, "Unreal", 0, 225, 6, "225f" },
	{ 11, "Unreal", 0, 226, 6, "226f" },
	{ 12, "Unreal", 0, 226, 2, "226b" },
	{ 13, "Unreal", 0, 227, 9, "227i" },
	{ 14, "Unreal", 0, 227, 10, "227j" },
	{ 15, "Unreal", 0, 227, 11, "227k_11" },
	{ 16, "Unreal", 0, 227, 11, "227k_14" },
	{ 18, "Unreal Tournament", 0, 436, 0, "436" },
	{ 19, "Unreal Tournament", 0, 451, 0, "451" },
	{ 20, "Unreal Tournament", 0, 469, 1, "469a" },
	{ 21, "Unreal Tournament", 0, 469, 2, "469b" },
	{ 22, "Unreal Tournament", 0, 469, 3, "469c" },
	{ 23, "Unreal Tournament", 0, 469, 4, "469d" },
	{ 24, "Unreal Tournament", 0, 469, 5, "469e" },
	{ 25, "Deus Ex", 500, 1002, 0, "1002" },
	{ 26, "Deus Ex", 500, 1112, 0, "1112fm" },
	{ 27, "Klingon Honor Guard", 0, 219, 0, "219" },
	{ 28, "Nerf Arena Blast", 0, 300, 0, "300" },
	{ 29, "TNN", 0, 200, 0, "200" },
	{ 30, "Rune Gold", 500, 107, 0, "1.07" },
	{ 31, "Rune Classic", 500, 110, 0, "1.10" },
	{ 32, "Rune Classic", 500, 111, 0, "1.11" },
	{ 33, "Vessen's Undying", 500, 420, 0, "420" },
	{ 34, "Tactical-Ops: Assault on Terror", 0, 436, 0, "436" },
	{ 35, "Tactical-Ops: Assault on Terror", 0, 469, 3, "469d" },
	{ 36, "Wheel of Time", 0, 333, 0, "333" },
	{ 37, "Harry Potter and the Philosopher's/Sorcerer's Stone (HP1)", 500, 433, 0, "433" },
	{ 38, "Harry Potter and the Chamber of Secrets (HP2)", 500, 433, 0, "433" },
	};

	struct Digest
	{
		const char* Text;
		KnownGameVersion Version;
	};

	const Digest Digests[] = {
	{ "a1f81460fa9fb10931284eaa0d8ab19b3d519d7c", 1 }, // Unreal 200
	{ "3ee90cb15846ee930a665fe9f60e717ee731bde2", 2 }, // Unreal 209
	{ "f193c97acbbc86451a807a10b53a3c410e7ad018", 7 }, // Unreal 220
	{ "b5fbc9e80b0c91148616ea3909773b57269e5486", 9 }, // Unreal 224v
	{ "21cd58e9e544be8459bffcfd906170ee6187c87a", 10 }, // Unreal 225f
	{ "4c528e17542527b48841ce61682487f44d7b107a", 11 }, // Unreal 226f
	{ "a4e8149a3e3a9aeba3921eb5004973c4cb1a5c35", 12 }, // Unreal 226b
	{ "ecca639b3b4307952c96dc350dd10ca810cbfcc6", 12 }, // Unreal 226b
	{ "81e2fff3d9f40f49447adc03ef4374059a902502", 13 }, // Unreal 227i
	{ "4eb0ace08b28edc75d798b1482b9952f262bdc6f", 13 }, // Unreal 227i
	{ "f3c0ff6ae6594080a72f2ee1f41da1b13cbed55c", 14 }, // Unreal 227j
	{ "a89ab3ca17fb73f4087fb5d5c4420eae0313b4ce", 14 }, // Unreal 227j
	{ "a613cfcb78ad38190a8612a5267af1c6052ab95d", 14 }, // Unreal 227j
	{ "60425d1dc310e49f1aa0d05c81abc3195f0b03d9", 14 }, // Unreal 227j
	{ "2e32d9900ead5ab97812d9018a85850732c58b12", 15 }, // Unreal 227k_11
	{ "1f1c32b2ff52dd8232536216b2ffaaf519c975dc", 15 }, // Unreal 227k_11
	{ "857bd2c5117229001b7669311fd5fa3aaf0845b3", 16 }, // Unreal 227k_14
	{ "cdd5e29d4e3fef90792837377af1cc266c2d688c", 16 }, // Unreal 227k_14
	{ "7ae324464aa22ec0cf922bb752be88b46cf6fed4", 16 }, // Unreal 227k_14
	{ "9353fc6ef23a669a3920f936de7a9d1090aa7b2f", 16 }, // Unreal 227k_14
	{ "38e7c23e17b4acbc745d955f234726bad730d3e2", 18 }, // Unreal Tournament 436
	{ "4325ca919d7fc807848aa8338d8d32ea43734c89", 18 }, // Unreal Tournament 436
	{ "9e1aa180faaa0a92f0bd33462e05cbcb2101f6a6", 18 }, // Unreal Tournament 436
	{ "27d2d9c7ab6baa843222804ad78892646edb9983", 18 }, // Unreal Tournament 436
	{ "f3c6253b1f7458789a2653ca8bfa50938d6f53a6", 19 }, // Unreal Tournament 451
	{ "04ac234a7e4d01a44e476a50ea8cd73d838e5137", 19 }, // Unreal Tournament 451
	{ "6deb44e2902a29ab58d0fe4db8d3cc49e50cd68f", 20 }, // Unreal Tournament 469a
	{ "3e12742cd5338b9cd58ab97fc0d541b119364e33", 20 }, // Unreal Tournament 469a
	{ "88e714db07b26717fc53fd88db3b9145e0f2c4c5", 21 }, // Unreal Tournament 469b
	{ "32e208c38d9a5b4a505f4d7a608f90c9b36954b8", 21 }, // Unreal Tournament 469b
	{ "d32bd20c2b2160633e758882a36d113bf2280632", 22 }, // Unreal Tournament 469c
	{ "59a6382fbc32c4bad0df70c7b5b4aebde2c2776c", 22 }, // Unreal Tournament 469c
	{ "994da56d669b7956b289ea2f0221adf9814a894c", 22 }, // Unreal Tournament 469c
	{ "78c65e9434b442b15820d863136bb5a44700ad26", 23 }, // Unreal Tournament 469d
	{ "412cb72ae6deac8073e49ccad78904a415b90cf8", 23 }, // Unreal Tournament 469d
	{ "e117d883e3d0c480e9c56b01932b161c6c6f1315", 23 }, // Unreal Tournament 469d
	{ "0bf87fa4530ec9ecb0a144c95fb435ff3464ce15", 24 }, // Unreal Tournament 469e
	{ "a8043c1372c8f369d11e091a83e8951bc53514e7", 24 }, // Unreal Tournament 469e
	{ "eba30e88bcbff2d778f68865c047c238814dfd9c", 24 }, // Unreal Tournament 469e
	{ "9f923d667a396e8243028c14dc3f5e0a6db13d84", 25 }, // Deus Ex 1002
	{ "2a933e26aa9cfb33b37f78afe21434caa031f14a", 26 }, // Deus Ex 1112fm
	{ "af951ddd35b38e8d9cc8501b8a50a02a3ab6cae7", 26 }, // Deus Ex 1112fm
	{ "4b1c00883d289edd2e7ed02fd4da13fb4be2256f", 27 }, // Klingon Honor Guard 219
	{ "96a35fff68d3e1539b4d4da8d7363dfbbd115cc5", 27 }, // Klingon Honor Guard 219
	{ "7026a49ba2bc71ff52653589661c6d8cda3a8748", 28 }, // Nerf Arena Blast 300
	{ "7829be742b5d08991484c155dc68ee70bf58717d", 28 }, // Nerf Arena Blast 300
	{ "f4fbacdaaee360794187c8224f51ea82bd902a43", 29 }, // TNN 200
	{ "2db721aa27f9a13c371de08af2c3fbb7ed0642f3", 30 }, // Rune Gold 1.07
	{ "4a517c7f96a27cf7e25534c80d50af8db4065276", 31 }, // Rune Classic 1.10
	{ "b644bb7f6ce07e284fb81e1ed496607f77080771", 32 }, // Rune Classic 1.11
	{ "65aa7c5caca6495681c9c2dc919645de5c15b96e", 33 }, // Undying 420
	{ "3175cee69d3808b70213b171b6e0e635daefaee1", 34 }, // Tactical-Ops: Assault on Terror 436
	{ "102013ab6e4535a515c7c589d0b5cdd484ef8fdd", 36 }, // Wheel of Time 333
	{ "18ba5889e3a3aa221be52dda2eae75e53e52351b", 37 }, // first Harry Potter title 433
	{ "7e675aa863f55049f3cf530dfea0b241b112d03a", 37 }, // first Harry Potter title 433
	{ "f7abfd7d56a6792e119964aa40af2190b8fe4ec4", 37 }, // first Harry Potter title 433
	{ "9aad58812940d27c7cd96d2920c726cc2d2fdde9", 37 }, // first Harry Potter title 433
	{ "5d7ff458f6a9c3f6ff70725ecb3dada3b320998e", 37 }, // first Harry Potter title 433
	{ "7d5664c62634596fecf09013aa1aaf902a50cb27", 37 }, // first Harry Potter title 433
	{ "aac3b600dfc3ee689a2323021d3cf9f5c862cce9", 37 }, // first Harry Potter title 433
	{ "526232593aa0a5ebb57beed89ddecc9b992ab04f", 37 }, // first Harry Potter title 433
	{ "061afa5b6a71a717fe0b4d52e00bdf34adac4847", 37 }, // first Harry Potter title 433
	{ "597899fabeeb52e943356cf9134fa11ad657d29f", 37 }, // first Harry Potter title 433
	{ "6974ec7218c29c93f5750434c75c2284270d4f28", 37 }, // first Harry Potter title 433
	{ "3e08eeb037d77ce0fbd3b6d8fab57b35d7e3942e", 37 }, // first Harry Potter title 433
	{ "9c3c2f1923d1cbf01c266b212792da5a0b02f939", 37 }, // first Harry Potter title 433
	{ "3b80f29d61abf7ed58ce2c6c0f441bb927d0e0d5", 37 }, // first Harry Potter title 433
	{ "94d4f4de650917e3f6feac4538d2bae796061e01", 37 }, // first Harry Potter title 433
	{ "75bda841489c0bf0dac1db1a7bc6289c3ebbbba8", 37 }, // first Harry Potter title 433
	{ "3a43d9ec8be7ec441b18a8dc710b4bdd5b29bda3", 38 }, // second Harry Potter title 433
	{ "28b0e54af165c1ad170d5132e4ac7ca986d06484", 38 }, // second Harry Potter title 433
	{ "21011286848ce94f96b1dc1a58a64ac71fe33193", 38 }, // second Harry Potter title 433
	};

	TEST(GameIdentification, EveryDigestNamesItsRelease)
	{
		const auto& digests = KnownGameDigests();
		std::set<std::string> seen;
		for (const Digest& d : Digests)
		{
			SCOPED_TRACE(d.Text);
			EXPECT_TRUE(seen.insert(d.Text).second) << "listed twice";
			auto it = digests.find(d.Text);
			ASSERT_NE(it, digests.end());
			EXPECT_EQ(it->second, d.Version);
		}
		EXPECT_EQ(digests.size(), sizeof(Digests) / sizeof(Digests[0]));
		for (const auto& [text, version] : digests)
			EXPECT_TRUE(seen.count(text)) << text << " is in the engine's table only";
	}

	TEST(GameIdentification, EveryReleaseHasItsLaunchValues)
	{
		std::set<KnownGameVersion> listed;
		for (const Release& r : Releases)
		{
			SCOPED_TRACE(r.Version);
			listed.insert(r.Version);
			const KnownGameVersionInfo* info = FindKnownGameVersion(r.Version);
			ASSERT_NE(info, nullptr);
			EXPECT_STREQ(info->GameName, r.GameName);
			EXPECT_EQ(info->EngineVersion, r.EngineVersion);
			EXPECT_EQ(info->PatchMajor, r.PatchMajor);
			EXPECT_EQ(info->PatchMinor, r.PatchMinor);
			EXPECT_STREQ(info->VersionText, r.VersionText);
		}

		int32_t count = 0;
		const KnownGameVersion* numbers = KnownGameVersionNumbers(&count);
		EXPECT_EQ((size_t)count, sizeof(Releases) / sizeof(Releases[0]));
		for (int32_t i = 0; i < count; i++)
			EXPECT_TRUE(listed.count(numbers[i])) << numbers[i] << " is in the engine's table only";

		// The numbers that name no release, and the digests' releases all exist.
		for (KnownGameVersion none : { 0, 3, 4, 5, 6, 8, 17, 39, -1 })
			EXPECT_EQ(FindKnownGameVersion(none), nullptr) << none;
		for (const Digest& d : Digests)
			EXPECT_NE(FindKnownGameVersion(d.Version), nullptr) << d.Text;
	}

	// The engine versions the "--engineversion" option may choose for a game:
	// those of its releases (an engine version of 0 in the table is the major
	// patch).
	TEST(GameIdentification, EngineVersionsOfAGameAreThoseOfItsReleases)
	{
		const std::pair<const char*, std::vector<int32_t>> cases[] = {
			{ "Unreal", { 200, 209, 220, 224, 225, 226, 227 } },
			{ "Unreal Tournament", { 436, 451, 469 } },
			{ "Tactical-Ops: Assault on Terror", { 436, 469 } },
			{ "Deus Ex", { 500 } },
			{ "Vessen's Undying", { 500 } },
			{ "Klingon Honor Guard", { 219 } },
			{ "unreal", {} },
			{ "", {} },
		};
		for (const auto& [name, versions] : cases)
			EXPECT_EQ(EngineVersionsOfGame(name), versions) << name;
	}

	TEST(GameIdentification, DigestsMatchExactlyInLowerCase)
	{
		const auto& digests = KnownGameDigests();
		std::string upper = "A1F81460FA9FB10931284EAA0D8AB19B3D519D7C";
		EXPECT_EQ(digests.count(upper), 0u);
		EXPECT_EQ(digests.count("a1f81460fa9fb10931284eaa0d8ab19b3d519d7"), 0u);
		EXPECT_EQ(digests.count("a1f81460fa9fb10931284eaa0d8ab19b3d519d7c "), 0u);
		for (const auto& [text, version] : digests)
		{
			EXPECT_EQ(text.size(), 40u) << text;
			EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
		}
		// 35 comes only from the executable's name, never from a digest.
		for (const auto& [text, version] : digests)
			EXPECT_NE(version, TacticalOps469d) << text;
	}

	TEST(GameIdentification, ExecutableNamesInTheirOrder)
	{
		const std::vector<std::string> names = { "ut-bin", "ut-bin-x86", "ut-bin-amd64", "ut-bin-x64", "Unreal.exe", "UnrealLinux.bin",
			"UnrealTournament.exe", "DeusEx.exe", "Klingons.exe", "Khg.exe", "nerf.exe", "Nerf.exe", "Rune.exe", "Undying.exe",
			"Spore.exe", "TnnHunt.exe", "TacticalOps.exe", "WoT.exe", "HP.exe", "Game.exe" };
		EXPECT_EQ(std::vector<std::string>(KnownGameExecutables, KnownGameExecutables + KnownGameExecutableCount), names);

		const std::vector<std::string> longNames = { "Harry Potter and the Philosophers Stone.exe", "Harry Potter and the Philosopher's Stone.exe",
			"Harry Potter and the Sorcerers Stone.exe", "Harry Potter and the Sorcerer's Stone.exe" };
		ASSERT_EQ((size_t)HP1ExecutableNameCount, longNames.size());
		for (int i = 0; i < HP1ExecutableNameCount; i++)
		{
			EXPECT_EQ(HP1ExecutableNames[i].FileName, longNames[(size_t)i]);
			EXPECT_STREQ(HP1ExecutableNames[i].StandsFor, "HP.exe");
		}
	}
}
