// The conversation natives over the stand-in ConSys classes in memory and a
// level of scripted pawns: the census of the game classes' registrars,
// binding actors to events by name, the random labels, the speech audio and
// the two lists loaded from bytes, and the conversation lists of the actors.
#include "core/random.h"
#include "package/objectstream.h"
#include "package/sounds.h"

#include "gameclassesfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using nativetest::LoggedLines;
	using nativetest::Values;
	using qetest::ErrorMessage;
	using EV = ExpressionValue;

	class ConversationNatives : public dxtest::GameClassFixture
	{
	protected:
		void BindEvents(UConversation* conversation, UObject* invoker = nullptr)
		{
			CallNative(2052, conversation, EV::FromObject(nullptr), EV::FromObject(invoker));
		}
		void BindActorEvents(UConversation* conversation, UObject* actor) { CallNative(2053, conversation, EV::FromObject(actor)); }
		void ClearBindEvents(UConversation* conversation)
		{
			Values none;
			CallNative(2054, conversation, none);
		}

		// A native with a result takes a placeholder as its last argument and puts the result in
		// its place, so the result is read at that argument's index: 0 here, 2 for the flag
		// reference with two arguments before it.
		std::string RandomLabel(UObject* event) { return CallNative(2062, event, EV::FromString(""))[0].ToString(); }

		UConEventRandomLabel* Labels(const std::vector<std::string>& labels, bool cycle, bool cycleRandom)
		{
			auto* event = UObject::Cast<UConEventRandomLabel>(Event("ConEventRandomLabel", 10));
			event->Labels = labels;
			PropertyBool(event, PropOffsets_ConEventRandomLabel.bCycleEvents) = cycle;
			PropertyBool(event, PropOffsets_ConEventRandomLabel.bCycleRandom) = cycleRandom;
			return event;
		}

		// The export data of a new object of the class in the package, loaded.
		template<typename T>
		T* Loaded(Package* package, const char* className, const std::string& bytes)
		{
			// Every object made here is named Loaded, the name the error texts below quote. The
			// stream takes over the copied bytes and is given their exact length, so that a count
			// too large or a byte left over can be noticed.
			T* object = UObject::Cast<T>(package->NewObject(NameString("Loaded"), classes.at(className), ObjectFlags(0), true));
			auto data = std::make_unique<uint8_t[]>(bytes.size());
			std::memcpy(data.get(), bytes.data(), bytes.size());
			ObjectStream stream(package, std::move(data), 0, int32_t(bytes.size()), object->Name, object->Class);
			object->Load(&stream);
			return object;
		}

		// A speech-audio package "DeusExConAudio<name>" with a sound of that
		// length as its first export.
		Package* AudioPackage(const std::string& name, float seconds)
		{
			// Version 61 is below 64, so strings in the export data end with a zero byte, and name
			// 0 is None, so a single zero byte closes a property list. The byte strings in
			// ListsLoadFromTheirBytes depend on both.
			Package* package = NewPackageFromStrings(manager.get(), ("DeusExConAudio" + name).c_str(), "");
			package->version = 61;
			package->names.Add(NameTableEntry{ NameString("None"), 0 });
			Keep(package);
			sound = GC::New<USound>(NameString("Hello"), nullptr, ObjectFlags(0));
			sound->Package = package;
			sound->Duration = seconds;
			// Being the first export makes this sound reference 1 in the package's data; reference
			// 0 is None.
			AddExport(package, sound, 0);
			return package;
		}

		USound* sound = nullptr;
	};

	// The byte that ends a property list (name index 0, "None").
	const std::string EndOfProperties("\x00", 1);
}

TEST_F(ConversationNatives, Census)
{
	// Keyed by the native's number, so if two classes enter the same number the later entry
	// replaces the earlier one, and the order of the registrars below matters.
	std::map<int32_t, std::string> entered;
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
		entered[index] = cls.ToString() + "." + function.ToString();
	});
	NativeFunctions::ClearNativeTables();
	RegisterConEventNatives();
	RegisterConEventRandomLabelNatives();
	RegisterConversationNatives();
	RegisterPlayerPawnExtNatives();
	RegisterDeusExPlayerNatives();
	RegisterDeusExDecorationNatives();
	RegisterDumpLocationNatives();
	RegisterDebugInfoNatives();
	RegisterParticleIteratorNatives();
	NativeFunctions::SetRegistrationObserver({});

	std::map<std::string, std::set<int32_t>> byClass;
	for (const auto& [index, name] : entered)
		byClass[name.substr(0, name.find('.'))].insert(index);
	auto range = [](int32_t first, int32_t last) {
		std::set<int32_t> indices;
		for (int32_t i = first; i <= last; i++)
			indices.insert(i);
		return indices;
	};
	// The player's numbers do not form one run, and 3017, right after its last block, belongs to
	// ParticleIterator.
	std::set<int32_t> player = { 1099, 2100, 3001, 3002, 3003 };
	for (int32_t i : range(3010, 3016))
		player.insert(i);
	const std::map<std::string, std::set<int32_t>> expected = {
		{ "Conversation", range(2050, 2056) },
		{ "ConEventRandomLabel", range(2060, 2062) },
		{ "PlayerPawnExt", range(1050, 1052) },
		{ "DeusExPlayer", player },
		{ "DeusExDecoration", { 2101 } },
		{ "DumpLocation", range(3020, 3040) },
		{ "DebugInfo", range(4000, 4003) },
		{ "ParticleIterator", { 3017 } },
	};
	EXPECT_EQ(byClass, expected);
	// ConEvent offered GetSoundLength under 2054; the table kept
	// Conversation's native there.
	EXPECT_EQ(entered[2054], "Conversation.ClearBindEvents");
	EXPECT_EQ(entered[2050], "Conversation.CreateFlagRef");
	EXPECT_EQ(entered[1052], "PlayerPawnExt.InitRootWindow");
	EXPECT_EQ(entered[3011], "DeusExPlayer.SaveGame");

	// A Deus Ex manager enters the same when it starts.
	std::map<int32_t, std::string> started;
	// ConEvent is let through although it has no entry in byClass, so a number it kept in a real
	// start would show up as a difference between the two maps.
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
		if (byClass.count(cls.ToString()) || cls.ToString() == "ConEvent")
			started[index] = cls.ToString() + "." + function.ToString();
	});
	qetest::ScratchFolder another;
	enginetest::InMemoryDeusEx deusEx = enginetest::StartInMemoryDeusEx(another.Path());
	NativeFunctions::SetRegistrationObserver({});
	EXPECT_EQ(started, entered);

	std::vector<std::string> utEntries = enginetest::NativesAnotherGameRegisters(
		{ "Conversation", "ConEvent", "ConEventRandomLabel", "PlayerPawnExt", "DeusExPlayer", "DeusExDecoration", "DumpLocation", "DebugInfo", "ParticleIterator" });
	// front() is evaluated only when the check fails, and then there is an entry to show.
	EXPECT_TRUE(utEntries.empty()) << utEntries.front();
}

TEST_F(ConversationNatives, BindActorEventsMatchesNamesExactlyByTheKindsRules)
{
	const PropertyOffsets_ConEventSpeech& speech = PropOffsets_ConEventSpeech;
	const PropertyOffsets_ConEventTransferObject& transfer = PropOffsets_ConEventTransferObject;
	struct Case
	{
		const char* Class;
		uint8_t Kind;
		PropertyOffset NameProperty;
		PropertyOffset ActorProperty;
		const char* BindName;
		const char* BarkName;
		bool FirstPerson;
		bool Binds;
	};
	// Speech matches either name. The giver of an object and the owner of an animation match
	// BindName in first person and BarkBindName outside it; the receiver is found by BarkBindName
	// but, outside first person, not by BindName. Camera and trade go by BindName alone. Letter
	// case counts, so "paul" and "PAUL" both miss "Paul".
	const std::vector<Case> cases = {
		{ "ConEventSpeech", 0, speech.speakerName, speech.speaker, "Paul", "", false, true },
		{ "ConEventSpeech", 0, speech.speakerName, speech.speaker, "Other", "Paul", false, true },
		{ "ConEventSpeech", 0, speech.speakingToName, speech.speakingTo, "Paul", "", false, true },
		{ "ConEventSpeech", 0, speech.speakingToName, speech.speakingTo, "", "Paul", false, true },
		{ "ConEventSpeech", 0, speech.speakerName, speech.speaker, "paul", "PAUL", false, false },
		{ "ConEventTransferObject", 5, transfer.fromName, transfer.fromActor, "Paul", "", false, false },
		{ "ConEventTransferObject", 5, transfer.fromName, transfer.fromActor, "Paul", "", true, true },
		{ "ConEventTransferObject", 5, transfer.fromName, transfer.fromActor, "Other", "Paul", false, true },
		{ "ConEventTransferObject", 5, transfer.toName, transfer.toActor, "Paul", "", false, false },
		{ "ConEventTransferObject", 5, transfer.toName, transfer.toActor, "", "Paul", false, true },
		{ "ConEventMoveCamera", 6, PropOffsets_ConEventMoveCamera.cameraActorName, PropOffsets_ConEventMoveCamera.cameraActor, "Paul", "", false, true },
		{ "ConEventMoveCamera", 6, PropOffsets_ConEventMoveCamera.cameraActorName, PropOffsets_ConEventMoveCamera.cameraActor, "", "Paul", true, false },
		{ "ConEventAnimation", 7, PropOffsets_ConEventAnimation.eventOwnerName, PropOffsets_ConEventAnimation.eventOwner, "Paul", "", false, false },
		{ "ConEventAnimation", 7, PropOffsets_ConEventAnimation.eventOwnerName, PropOffsets_ConEventAnimation.eventOwner, "Paul", "", true, true },
		{ "ConEventAnimation", 7, PropOffsets_ConEventAnimation.eventOwnerName, PropOffsets_ConEventAnimation.eventOwner, "", "Paul", false, true },
		{ "ConEventTrade", 8, PropOffsets_ConEventTrade.eventOwnerName, PropOffsets_ConEventTrade.eventOwner, "Paul", "", false, true },
		{ "ConEventTrade", 8, PropOffsets_ConEventTrade.eventOwnerName, PropOffsets_ConEventTrade.eventOwner, "", "Paul", true, false },
	};
	// Put in each reference beforehand, so a row that does not bind can show that the old actor
	// stays. BindEvents differs here: it clears a reference it finds no actor for.
	UActor* before = Actor("Before");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.Class) + " bind \"" + c.BindName + "\" bark \"" + c.BarkName + "\"" + (c.FirstPerson ? " first person" : ""));
		UObject* event = Event(c.Class, c.Kind);
		Text(event, c.NameProperty) = "Paul";
		Ref(event, c.ActorProperty) = before;
		// The event under test comes second, so the binding has to walk on past an event of
		// another kind first.
		UConversation* conversation = Conversation({ Event("ConEventEnd", 3), event }, c.FirstPerson);
		UActor* actor = Actor(c.BindName, c.BarkName);
		BindActorEvents(conversation, actor);
		EXPECT_EQ(Ref(event, c.ActorProperty), c.Binds ? actor : before);
	}

	// None does nothing; an object that is no actor raises.
	UObject* speechEvent = Event("ConEventSpeech", 0);
	UConversation* conversation = Conversation({ speechEvent });
	BindActorEvents(conversation, nullptr);
	EXPECT_EQ(Ref(speechEvent, speech.speaker), nullptr);
	// A conversation is passed where an actor is expected. The text is compared only up to the
	// target type's name.
	std::string error = ErrorMessage([&] { BindActorEvents(conversation, conversation); });
	EXPECT_TRUE(error.starts_with("Could not cast object Con (class Conversation) to ")) << error;
}

TEST_F(ConversationNatives, BindEventsIgnoresCaseTakesTheLaterActorAndTheInvokerWins)
{
	const PropertyOffsets_ConEventSpeech& speech = PropOffsets_ConEventSpeech;
	Actor("Paul");
	// Differs from the first actor in the case of its name and in its bark name, so it serves two
	// checks: the later actor wins, and a speakingToName of "Jock" finds nobody.
	UActor* later = Actor("PAUL", "Jock");
	Actor("", "Tong");
	UActor* camera = Actor("Cam");
	UActor* stale = Actor("Gone");

	UObject* talk = Event("ConEventSpeech", 0);
	Text(talk, speech.speakerName) = "paul";
	Text(talk, speech.speakingToName) = "Jock";
	// Filled with an actor that no event names, so a null afterwards means that BindEvents cleared
	// the reference and not that it was never set.
	Ref(talk, speech.speakingTo) = stale;
	UObject* give = Event("ConEventTransferObject", 5);
	Text(give, PropOffsets_ConEventTransferObject.fromName) = "Cam";
	Text(give, PropOffsets_ConEventTransferObject.toName) = "";
	Ref(give, PropOffsets_ConEventTransferObject.toActor) = stale;
	UObject* look = Event("ConEventMoveCamera", 6);
	Text(look, PropOffsets_ConEventMoveCamera.cameraActorName) = "CAM";
	UObject* trade = Event("ConEventTrade", 8);
	Text(trade, PropOffsets_ConEventTrade.eventOwnerName) = "Tong";
	Ref(trade, PropOffsets_ConEventTrade.eventOwner) = stale;
	UConversation* conversation = Conversation({ talk, give, look, trade }, true);

	BindEvents(conversation);
	EXPECT_EQ(Ref(talk, speech.speaker), later) << "the later of two actors of one name, letter case ignored";
	EXPECT_EQ(Ref(talk, speech.speakingTo), nullptr) << "BarkBindName plays no part";
	EXPECT_EQ(Ref(give, PropOffsets_ConEventTransferObject.fromActor), camera) << "bFirstPerson plays no part";
	EXPECT_EQ(Ref(give, PropOffsets_ConEventTransferObject.toActor), nullptr) << "an empty name binds no one";
	EXPECT_EQ(Ref(look, PropOffsets_ConEventMoveCamera.cameraActor), camera);
	EXPECT_EQ(Ref(trade, PropOffsets_ConEventTrade.eventOwner), nullptr) << "a name no actor carries clears the reference";

	// Two actors made earlier already carry this name, letter case aside; the speaker must still
	// end up as the invoker.
	UActor* invoker = UObject::Cast<UActor>(New("ScriptedPawn"));
	invoker->BindName<std::string>() = "Paul";
	BindEvents(conversation, invoker);
	EXPECT_EQ(Ref(talk, speech.speaker), invoker);

	ClearBindEvents(conversation);
	for (auto [event, offset] : { std::pair{ talk, speech.speaker }, std::pair{ give, PropOffsets_ConEventTransferObject.fromActor },
			 std::pair{ look, PropOffsets_ConEventMoveCamera.cameraActor } })
		EXPECT_EQ(Ref(event, offset), nullptr);

	// Without a level only the invoker is there.
	gameHosts.level = nullptr;
	// The speaker is found through the invoker, but "Cam" was only to be found in the level, so
	// the camera reference ends up null.
	BindEvents(conversation, invoker);
	EXPECT_EQ(Ref(talk, speech.speaker), invoker);
	EXPECT_EQ(Ref(look, PropOffsets_ConEventMoveCamera.cameraActor), nullptr);
}

TEST_F(ConversationNatives, AJumpOfAnotherClassRaisesWhereTheKindIsChecked)
{
	// Kind 9 is handled as a jump, so the cast to UConEventJump fails on an object whose class is
	// ConEventEnd.
	UObject* wrongJump = Event("ConEventEnd", 9);
	UConversation* conversation = Conversation({ wrongJump });
	UActor* actor = Actor("Paul");
	const std::string expected = "Could not cast object " + wrongJump->Name.ToString() + " (class ConEventEnd) to ";
	for (const auto& [what, call] : std::vector<std::pair<const char*, std::function<void()>>>{
			 { "BindEvents", [&] { BindEvents(conversation); } }, { "ClearBindEvents", [&] { ClearBindEvents(conversation); } } })
	{
		std::string error = ErrorMessage(call);
		EXPECT_TRUE(error.starts_with(expected) && error.find("UConEventJump") != std::string::npos) << what << ": " << error;
	}
	// Binding a single actor does not check the class of a jump, so the same conversation goes
	// through without an error.
	EXPECT_EQ(ErrorMessage([&] { BindActorEvents(conversation, actor); }), "(no error)");

	// A chain that runs in a circle raises instead of hanging.
	UObject* a = Event("ConEventEnd", 3);
	UObject* b = Event("ConEventEnd", 3);
	UConversation* circle = Conversation({ a, b });
	// Closes the chain: a, b, a. Following nextEvent until it is null would never end, so the walk
	// must notice the circle and raise.
	UObject::Cast<UConEvent>(b)->nextEvent() = a;
	EXPECT_TRUE(ErrorMessage([&] { ClearBindEvents(circle); }).find("runs in a circle") != std::string::npos);
}

TEST_F(ConversationNatives, LabelsCycleThenGoRandom)
{
	const PropertyOffset cycleIndex = PropOffsets_ConEventRandomLabel.cycleIndex;
	const PropertyOffset cycled = PropOffsets_ConEventRandomLabel.bLabelsCycled;
	const std::vector<std::string> abc = { "A", "B", "C" };

	UConEventRandomLabel* cycling = Labels(abc, true, false);
	EXPECT_EQ(CallNative(2060, cycling, EV::FromInt(0))[0].ToInt(), 3);
	for (const char* expected : { "A", "B", "C" })
	{
		// The flag says that the list has been begun again, not that its last label was given: the
		// third call still leaves it false, and the fourth, which finds the counter at 3, sets it.
		EXPECT_EQ(RandomLabel(cycling), expected);
		EXPECT_FALSE(PropertyBool(cycling, cycled));
	}
	EXPECT_EQ(RandomLabel(cycling), "A");
	EXPECT_TRUE(PropertyBool(cycling, cycled)) << "set at the fourth call";
	EXPECT_EQ(RandomLabel(cycling), "B");
	// Five calls, counter 5: it runs on past the end of the list, and the label is picked by the
	// counter mod 3, so the last two calls gave labels 0 and 1.
	EXPECT_EQ(PropertyRef<int32_t>(cycling, cycleIndex), 5);

	// With bCycleRandom: in turn for n calls, then rand() mod n.
	UConEventRandomLabel* thenRandom = Labels(abc, true, true);
	for (const char* expected : { "A", "B", "C" })
		EXPECT_EQ(RandomLabel(thenRandom), expected);
	// The expected labels are worked out first from the same seed, so the native must draw one
	// random number per call and take it mod 3. An extra draw would shift all the labels after it.
	RuntimeSeed(7);
	std::vector<std::string> expected;
	for (int i = 0; i < 8; i++)
		expected.push_back(abc[size_t(RuntimeRand() % 3)]);
	RuntimeSeed(7);
	std::vector<std::string> drawn;
	for (int i = 0; i < 8; i++)
		drawn.push_back(RandomLabel(thenRandom));
	EXPECT_EQ(drawn, expected);
	EXPECT_EQ(PropertyRef<int32_t>(thenRandom, cycleIndex), 3);

	// Without labels: "" and the counter left alone.
	UConEventRandomLabel* empty = Labels({}, true, false);
	PropertyRef<int32_t>(empty, cycleIndex) = 4;
	EXPECT_EQ(RandomLabel(empty), "");
	EXPECT_EQ(PropertyRef<int32_t>(empty, cycleIndex), 4);

	// A counter set by script: negative, or at the largest int.
	UConEventRandomLabel* odd = Labels(abc, true, false);
	PropertyRef<int32_t>(odd, cycleIndex) = -1;
	// A plain % in C++ gives -1 here, an index outside the list, so the remainder has to be
	// brought up to 2, which is "C". The next call finds the counter at 0 and gives "A".
	EXPECT_EQ(RandomLabel(odd), "C");
	EXPECT_EQ(RandomLabel(odd), "A");
	PropertyRef<int32_t>(odd, cycleIndex) = std::numeric_limits<int32_t>::max();
	EXPECT_EQ(RandomLabel(odd), abc[size_t(std::numeric_limits<int32_t>::max() % 3)]);
	// The largest int, 2147483647, leaves 1 when divided by 3, so the labels are "B" and then "C".
	// The sum is done in 64 bits because adding 1 in 32 would overflow, and the stored counter
	// must not turn negative either.
	EXPECT_EQ(RandomLabel(odd), abc[size_t((int64_t(std::numeric_limits<int32_t>::max()) + 1) % 3)]) << "the turn goes on";
	EXPECT_GT(PropertyRef<int32_t>(odd, cycleIndex), 0);

	// GetLabel inside and outside the list.
	for (auto [index, label] : std::vector<std::pair<int32_t, std::string>>{ { 0, "A" }, { 2, "C" }, { 3, "" }, { -1, "" } })
		EXPECT_EQ(CallNative(2061, cycling, EV::FromInt(index), EV::FromString("x"))[1].ToString(), label) << index;
}

TEST_F(ConversationNatives, SpeechAudioComesFromTheConversationsAudioList)
{
	Package* audio = AudioPackage("Paul", 2.5f);
	int32_t listClass = AddExport(audio, classes.at("ConAudioList"), 0);
	auto* list = UObject::Cast<UConAudioList>(audio->NewObject(NameString("ConAudioList_Paul"), classes.at("ConAudioList"), ObjectFlags(0), true));
	list->AudioEntries.Add(ConAudioEntry{ sound });
	// An entry without a sound is valid: index 1 gives None without a log line, unlike the indices
	// -1 and 2, which lie outside the list.
	list->AudioEntries.Add(ConAudioEntry{ nullptr });
	AddExport(audio, list, listClass);

	UConversation* conversation = UObject::Cast<UConversation>(New("Conversation", "Con"));
	// Holds only the part after "DeusExConAudio"; the native puts the prefix in front, as the
	// package name in the last error below shows.
	conversation->audioPackageName() = "Paul";
	struct Case
	{
		int32_t Id;
		UObject* Sound;
		float Seconds;
		const char* Logged;
	};
	for (const Case& c : { Case{ 0, sound, 2.5f, nullptr }, Case{ 1, nullptr, 1.0f, nullptr },
			 Case{ -1, nullptr, 1.0f, "SoundID out of bounds in Conversation.GetSpeechAudio" },
			 Case{ 2, nullptr, 1.0f, "SoundID out of bounds in Conversation.GetSpeechAudio" } })
	{
		LoggedLines logged;
		// The list object goes in as the placeholder, so a None result shows that the native wrote
		// it and did not just leave the argument alone.
		EXPECT_EQ(CallNative(2055, conversation, EV::FromInt(c.Id), EV::FromObject(list))[1].ToObject(), c.Sound) << c.Id;
		// Without a sound the length is 1 second, not 0. Both natives report a bad index with the
		// same text, hence the two equal log lines per case.
		EXPECT_EQ(CallNative(2056, conversation, EV::FromInt(c.Id), EV::FromFloat(0.0f))[1].ToFloat(), c.Seconds) << c.Id;
		if (c.Logged)
			EXPECT_EQ(logged.Texts(), (std::vector<std::string>{ c.Logged, c.Logged })) << c.Id;
		else
			EXPECT_TRUE(logged.Texts().empty()) << c.Id;
	}

	// A package without the list, and no package at all.
	AudioPackage("Jock", 1.0f);
	conversation->audioPackageName() = "Jock";
	LoggedLines logged;
	EXPECT_EQ(CallNative(2055, conversation, EV::FromInt(0), EV::FromObject(list))[1].ToObject(), nullptr);
	EXPECT_EQ(logged.Texts(), std::vector<std::string>{ "Could not find ConAudioList in Conversation.GetSpeechAudio" });
	conversation->audioPackageName() = "Nobody";
	// A missing list is only logged, with None as the result, but a missing package raises.
	std::string missing = ErrorMessage([&] { CallNative(2055, conversation, EV::FromInt(0), EV::FromObject(nullptr)); });
	EXPECT_TRUE(missing.starts_with("Could not find package 'DeusExConAudioNobody'")) << missing;
}

TEST_F(ConversationNatives, ListsLoadFromTheirBytes)
{
	Package* audio = AudioPackage("Bytes", 1.0f);
	// The list's count, then references: export 1 (the sound) and None.
	auto* list = Loaded<UConAudioList>(audio, "ConAudioList", EndOfProperties + "\x02\x01" + std::string("\x00", 1));
	ASSERT_EQ(list->AudioEntries.Count, 2u);
	EXPECT_EQ(list->AudioEntries[0].Sound, sound);
	EXPECT_EQ(list->AudioEntries[1].Sound, nullptr);

	struct Case
	{
		std::string Bytes;
		const char* Error;
	};
	// Counts are compact indices: 0x80 is the sign, so 0x81 is -1; 0x40 says that another byte
	// follows, so 0x64 0x01 is 36 + 1 * 64 = 100. The first row holds one whole entry and a byte
	// too many. A count larger than the number of bytes left is refused, as an entry takes at
	// least one byte.
	const std::vector<Case> bad = {
		{ EndOfProperties + "\x01\x01\x07", "Unexpected bytes at end of object stream" },
		{ EndOfProperties + "\x81", "The audio list of Loaded has -1 entries in 0 bytes" },
		{ EndOfProperties + "\x64\x01\x01", "The audio list of Loaded has 100 entries in 1 bytes" },
	};
	for (const Case& c : bad)
		EXPECT_EQ(ErrorMessage([&] { Loaded<UConAudioList>(audio, "ConAudioList", c.Bytes); }), c.Error);
	// Becomes export 2, after the sound, so reference 2 leads to an object of the wrong class.
	AddExport(audio, New("ConEventEnd", "NotASound"), 0);
	std::string notSound = ErrorMessage([&] { Loaded<UConAudioList>(audio, "ConAudioList", EndOfProperties + "\x01\x02"); });
	EXPECT_TRUE(notSound.starts_with("Could not cast object NotASound (class ConEventEnd) to ")) << notSound;

	// The labels: a count and that many strings as the package's version
	// writes them (terminated, below 64).
	auto* labels = Loaded<UConEventRandomLabel>(audio, "ConEventRandomLabel", EndOfProperties + "\x02One" + std::string("\x00\x00", 2));
	EXPECT_EQ(labels->Labels, (std::vector<std::string>{ "One", "" }));
	// 0x85 is -5 by the same rule as above. In the next check three strings cannot fit in one
	// byte, as even an empty one needs its terminator.
	EXPECT_EQ(ErrorMessage([&] { Loaded<UConEventRandomLabel>(audio, "ConEventRandomLabel", EndOfProperties + "\x85"); }),
		"The label list of Loaded has -5 entries in 0 bytes");
	EXPECT_EQ(ErrorMessage([&] { Loaded<UConEventRandomLabel>(audio, "ConEventRandomLabel", EndOfProperties + "\x03\x01"); }),
		"The label list of Loaded has 3 entries in 1 bytes");
}

TEST_F(ConversationNatives, ConversationListsTakeTheBarkMatchesFirstEachReversed)
{
	UObject* missions = New("ConversationList");
	// Names each conversation by its owner and place in the list, as "Barks1" and "Barks5", so
	// that two conversations of one owner can be told apart.
	std::map<UObject*, std::string> owners;
	std::vector<UObject*> items;
	for (const char* owner : std::vector<const char*>{ "Paul", "Barks", nullptr, "PAUL", "Other", "Barks", "Same" })
	{
		UObject* item = New("ConItem");
		// The null owner makes an item with no conversation, which the build has to pass over. It
		// still takes a place, so "PAUL" is number 3.
		if (owner)
		{
			UConversation* conversation = UObject::Cast<UConversation>(New("Conversation"));
			conversation->conOwnerName() = owner;
			owners[conversation] = std::string(owner) + std::to_string(items.size());
			Ref(item, PropOffsets_ConItem.ConObject) = conversation;
		}
		if (!items.empty())
			Ref(items.back(), PropOffsets_ConItem.Next) = item;
		items.push_back(item);
	}
	Ref(missions, PropOffsets_ConversationList.conversations) = items.front();

	auto chain = [&](UActor* actor) {
		std::vector<std::string> listed;
		// The limit of 20 ends the walk even if the links form a circle.
		for (UObject* entry = Ref(actor, PropOffsets_Actor.ConListItems); entry && listed.size() < 20; entry = Ref(entry, PropOffsets_ConListItem.Next))
		{
			EXPECT_EQ(entry->Package, map);
			EXPECT_EQ(uint32_t(entry->Flags), 0x4000u);
			listed.push_back(owners[Ref(entry, PropOffsets_ConListItem.con)]);
		}
		return listed;
	};

	UActor* paul = Actor("Paul", "Barks");
	UObject* old = New("ConListItem");
	Ref(paul, PropOffsets_Actor.ConListItems) = old;
	BuildConListItems(paul);
	EXPECT_EQ(Ref(paul, PropOffsets_Actor.ConListItems), old) << "no mission list: left as it was";

	gameHosts.conversations = missions;
	BuildConListItems(paul);
	// The matches stand in the mission list as Paul0, Barks1, PAUL3, Barks5. Those by BarkBindName
	// come first and those by BindName after them, each group from last to first, with letter case
	// ignored. The old entry is gone, as the list is built anew.
	EXPECT_EQ(chain(paul), (std::vector<std::string>{ "Barks5", "Barks1", "PAUL3", "Paul0" }));
	UActor* same = Actor("Same", "same");
	BuildConListItems(same);
	EXPECT_EQ(chain(same), (std::vector<std::string>{ "Same6", "Same6" })) << "a double match twice";
	UActor* nobody = Actor("", "");
	// With both names empty nothing matches, and the entry put here beforehand must go: once there
	// is a mission list, the actor's list is replaced even when the new one is empty.
	Ref(nobody, PropOffsets_Actor.ConListItems) = old;
	BuildConListItems(nobody);
	EXPECT_EQ(Ref(nobody, PropOffsets_Actor.ConListItems), nullptr);

	// The decoration's and the player's natives build theirs alike.
	ActorNamesOf("DeusExDecoration");
	UActor* decoration = UObject::Cast<UActor>(New("DeusExDecoration"));
	decoration->BindName<std::string>() = "Other";
	CallNative(2101, decoration, EV());
	EXPECT_EQ(chain(decoration), std::vector<std::string>{ "Other4" });
	ActorNamesOf("DeusExPlayer");
	UActor* player = UObject::Cast<UActor>(New("DeusExPlayer"));
	player->BarkBindName<std::string>() = "paul";
	CallNative(2100, player, EV());
	EXPECT_EQ(chain(player), (std::vector<std::string>{ "PAUL3", "Paul0" }));
	// The decoration's native checks the object it is called on, so a player is turned away
	// although both classes build their lists in the same way.
	EXPECT_TRUE(ErrorMessage([&] { CallNative(2101, player, EV()); }).find("UDeusExDecoration") != std::string::npos);

	// Another object than a ConversationList raises.
	gameHosts.conversations = paul;
	EXPECT_TRUE(ErrorMessage([&] { BuildConListItems(decoration); }).find("UConversationList") != std::string::npos);
}

TEST_F(ConversationNatives, FlagRefsAndCamerasGoToTheMapPackage)
{
	UConversation* conversation = UObject::Cast<UConversation>(New("Conversation", "Con"));
	UObject* flagRef = CallNative(2050, conversation, EV::FromName(NameString("M01Seen")), EV::FromBool(true), EV::FromObject(nullptr))[2].ToObject();
	ASSERT_TRUE(flagRef);
	EXPECT_EQ(flagRef->Class, classes.at("ConFlagRef"));
	EXPECT_EQ(flagRef->Package, map);
	EXPECT_EQ(uint32_t(flagRef->Flags), 0x4000u);
	EXPECT_EQ(PropertyRef<NameString>(flagRef, PropOffsets_ConFlagRef.FlagName).ToString(), "M01Seen");
	EXPECT_TRUE(PropertyBool(flagRef, PropOffsets_ConFlagRef.Value));
	// Arguments left out count as None and false, and the flag reference is still made.
	UObject* defaults = CallNative(2050, conversation, EV(), EV(), EV::FromObject(nullptr))[2].ToObject();
	ASSERT_TRUE(defaults);
	EXPECT_TRUE(PropertyRef<NameString>(defaults, PropOffsets_ConFlagRef.FlagName).IsNone());
	EXPECT_FALSE(PropertyBool(defaults, PropOffsets_ConFlagRef.Value));

	UObject* camera = CallNative(2051, conversation, EV::FromObject(nullptr))[0].ToObject();
	ASSERT_TRUE(camera);
	EXPECT_EQ(camera->Class, classes.at("ConCamera"));
	EXPECT_EQ(camera->Package, map);
	// A second call makes a new camera and does not hand out the first one again.
	EXPECT_NE(camera, CallNative(2051, conversation, EV::FromObject(nullptr))[0].ToObject());
}
