/*
 * Builds native engine objects from nothing but a name and checks the values their constructors
 * leave in plain C++ fields. Make creates an object, and the ExpectFresh helpers check what a base
 * class sets up, so a derived class goes through its base's helper first and then has its own
 * fields checked. The tests cover textures, resources, actors, settings objects, windows and
 * internet links. Two cases also destroy an object, to see that its audio device or its socket
 * goes with it. The tests share no variables, so they can run in any order.
 */
#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "audio/audioclasses.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/graphicscontext.h"
#include "deusex/windows.h"
#include "level/actors.h"
#include "natives/internetlinks.h"
#include "package/meshes.h"
#include "package/nativeclass.h"
#include "level/model.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "render/renderclasses.h"

#include "errorcapture.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	// The null and zero arguments leave the object with its constructor's values alone. That is
	// why the checks read C++ fields directly: property accessors would need a property block,
	// which these objects do not have.
	template<typename T>
	T* Make(const char* name = "QeFresh")
	{
		return AllocNativeObject<T>(NameString(name), nullptr, 0);
	}

	// Stricter than a count of zero: the null pointer and zero capacity show that the constructor
	// allocated nothing. A failure is reported at the lines below whichever test called, so the
	// label has to tell which array it was.
	template<typename T>
	void ExpectEmpty(const Array<T>& array, const char* what)
	{
		EXPECT_EQ(array.Data, nullptr) << what;
		EXPECT_EQ(array.Count, 0u) << what;
		EXPECT_EQ(array.Capacity, 0u) << what;
	}

	// Takes the base pointer, so the same checks serve each derived texture class. The checks do
	// not stop at the first failure, so one run shows all the fields that are off.
	void ExpectFreshTexture(UTexture* texture)
	{
		EXPECT_EQ(texture->Format, 0);
		ExpectEmpty(texture->Mipmaps, "Mipmaps");
		ExpectEmpty(texture->Mips, "Mips");
		ExpectEmpty(texture->CompMips, "CompMips");
		EXPECT_FALSE(texture->TextureChanged);
		// The start value is -1 and not 0, so memory that was merely zeroed fails here. A first
		// frame numbered 0 also differs from it.
		EXPECT_EQ(texture->LastUpdateFrame, -1);
		EXPECT_FALSE(texture->Primed);
	}

	TEST(NativeConstructors, TexturesStartUnloadedAndNeverAnimated)
	{
		// Every texture class runs the texture constructor as its base.
		ExpectFreshTexture(Make<UTexture>());
		ExpectFreshTexture(Make<UWetTexture>());
		ExpectFreshTexture(Make<UIceTexture>());

		UFireTexture* fire = Make<UFireTexture>();
		ExpectFreshTexture(fire);
		// -1 matches no RenderHeat byte, so the first update builds the table.
		EXPECT_EQ(fire->CachedRenderHeat, -1);
		ExpectEmpty(fire->ScratchPixels, "ScratchPixels");
		ExpectEmpty(fire->Particles, "Particles");
		ExpectEmpty(fire->Sparks, "Sparks");
		// ASSERT ends the test at the first nonzero entry, where EXPECT would print a failure for
		// each bad byte of the table.
		for (uint8_t entry : fire->HeatTable)
			ASSERT_EQ(entry, 0);

		UWaveTexture* wave = Make<UWaveTexture>();
		ExpectEmpty(wave->WaterBuffers[0], "WaterBuffers[0]");
		ExpectEmpty(wave->WaterBuffers[1], "WaterBuffers[1]");
		EXPECT_EQ(wave->CurrentBuffer, 0);

		UScriptedTexture* scripted = Make<UScriptedTexture>();
		ExpectFreshTexture(scripted);
		// Negative for the same reason as the frame number: a clock reading of 0.0 must not look
		// like an update already made.
		EXPECT_EQ(scripted->LastUpdateTime, -1.0);

		UFont* font = Make<UFont>();
		ExpectFreshTexture(font);
		ExpectEmpty(font->Pages, "Pages");
		EXPECT_EQ(font->GlyphsPerPage, 0);
		EXPECT_TRUE(font->CharRemap.empty());
		// A lower bound, because the standard library may round a requested bucket count up. An
		// exact comparison would depend on the library in use.
		EXPECT_GE(font->CharRemap.bucket_count(), 8u);
		EXPECT_EQ(font->CharRemap.max_load_factor(), 1.0f);
		EXPECT_FALSE(font->RemapEnabled);
		EXPECT_FALSE(font->IsNativeFont);
	}

	TEST(NativeConstructors, ResourcesStartEmpty)
	{
		USound* sound = Make<USound>();
		// The format of sounds and music is a name, so its empty state is None, while a texture's
		// format is a number that starts at 0.
		EXPECT_TRUE(sound->Format.IsNone());
		ExpectEmpty(sound->Data, "Data");
		ExpectEmpty(sound->Samples, "Samples");
		EXPECT_EQ(sound->Duration, 0.0f);
		EXPECT_EQ(sound->SampleRate, 0);
		EXPECT_EQ(sound->BufferId, 0);
		EXPECT_FALSE(sound->Looping);

		UMusic* music = Make<UMusic>();
		EXPECT_TRUE(music->Format.IsNone());
		ExpectEmpty(music->Data, "Data");

		// Bounding boxes start valid, at the origin.
		UModel* model = Make<UModel>();
		EXPECT_TRUE(model->PrimitiveBox.IsValid);
		EXPECT_EQ(model->PrimitiveBox.Max.x, 0.0f);
		EXPECT_EQ(model->PrimitiveSphere.W, 0.0f);
		ExpectEmpty(model->Nodes, "Nodes");
		EXPECT_EQ(model->Polys, nullptr);

		USkeletalMesh* mesh = Make<USkeletalMesh>();
		EXPECT_TRUE(mesh->PrimitiveBox.IsValid);
		EXPECT_TRUE(mesh->MeshBoundingBox.IsValid);
		ExpectEmpty(mesh->Sequences, "Sequences");
		ExpectEmpty(mesh->Wedges, "Wedges");
		ExpectEmpty(mesh->Bones, "Bones");
		// All zeros, not the identity: until the transform is filled in, it would send every point
		// to zero.
		for (float value : mesh->MeshTransform.Matrix)
			ASSERT_EQ(value, 0.0f);

		ULevelBase* level = Make<ULevelBase>();
		ExpectEmpty(level->Actors, "Actors");
		EXPECT_TRUE(level->URLStrings[0].empty());
		EXPECT_EQ(level->URLNumbers[0], 0);
	}

	// Checks the fields that UActor itself sets up, for whichever actor class is passed in.
	// Several start values are deliberately not zero, so an actor whose memory was only cleared
	// fails.
	void ExpectFreshActor(UActor* actor)
	{
		// 0 would be a usable array index, so -1 stands for an actor that is in no level yet.
		EXPECT_EQ(actor->LevelIndex, -1);
		// All 64 bits set, so a query counter that counts up from zero does not match a fresh
		// actor.
		EXPECT_EQ(actor->CollisionQueryMark, ~uint64_t(0));
		EXPECT_FALSE(actor->InCollisionHash);
		EXPECT_EQ(actor->LightCache.LastChangeFrame, -1);
		EXPECT_EQ(actor->LightCache.LastCheckFrame, -1);
		EXPECT_EQ(actor->LightCache.GatherMark, -1);
		EXPECT_EQ(actor->LightCache.LightBrightness, 0);
		EXPECT_EQ(actor->LightColor.Factors[0], -1.0f);
		EXPECT_EQ(actor->LightColor.Factors[2], -1.0f);
		EXPECT_EQ(actor->BspLink.Shape, 1);
		EXPECT_EQ(actor->BspLink.Node, nullptr);
		for (const UActor::AnimTweenRecord& tween : actor->AnimTween)
		{
			EXPECT_EQ(tween.Frame0, 0);
			EXPECT_EQ(tween.Frame1, 0);
			// The weight starts at -1, which keeps an unused record distinct from one whose weight
			// has reached 0.
			EXPECT_EQ(tween.Weight, -1.0f);
		}
		ExpectEmpty(actor->Children, "Children");
		ExpectEmpty(actor->Attached, "Attached");
		EXPECT_FALSE(actor->OnLadder);
	}

	TEST(NativeConstructors, ActorsHaveNoLevelIndexYet)
	{
		ExpectFreshActor(Make<UActor>());
		ExpectFreshActor(Make<UPlayerPawn>());
		ExpectFreshActor(Make<UScriptedPawn>());

		UDecal* decal = Make<UDecal>();
		ExpectFreshActor(decal);
		ExpectEmpty(decal->AttachedNodes, "AttachedNodes");
	}

	TEST(NativeConstructors, LevelInfoCarriesTheDefaultURL)
	{
		ULevelInfo* info = Make<ULevelInfo>();
		ExpectFreshActor(info);
		// A reference into the object, not a copy, so the level info has to outlive the checks
		// below.
		const URL& url = info->LevelURL;
		EXPECT_EQ(url.Protocol, "unreal");
		EXPECT_EQ(url.ProtocolDescription, "Unreal Protocol");
		EXPECT_EQ(url.Name, "Player");
		EXPECT_EQ(url.Map, "Index.unr");
		EXPECT_EQ(url.Host, "");
		EXPECT_EQ(url.Portal, "");
		// The extension is kept without its dot, and matches the ending of the default map,
		// "Index.unr".
		EXPECT_EQ(url.MapExtension, "unr");
		EXPECT_EQ(url.SaveExtension, "usa");
		EXPECT_EQ(url.Port, 7777);
		EXPECT_EQ(url.Options.Count, 0u);
	}

	TEST(NativeConstructors, SettingsObjectsAnswerClassWithTheirSection)
	{
		// Before any ini value is read and without a property block.
		const std::pair<UObject*, const char*> cases[] = {
			{ Make<UQuorvelClient>(), "class'Engine.QuorvelClient'" },
			{ Make<UQuorvelAudioDevice>(), "class'Engine.QuorvelAudioDevice'" },
			{ Make<UQuorvelRenderDevice>(), "class'Engine.QuorvelRenderDevice'" },
			{ Make<UQuorvelNetworkDevice>(), "class'Engine.QuorvelNetworkDevice'" },
		};
		for (const auto& [object, expected] : cases)
		{
			SCOPED_TRACE(expected);
			EXPECT_EQ(object->GetPropertyAsString(NameString("Class")), expected);
			// The same answer is required for the upper-case spelling, so the look-up must not
			// depend on case.
			EXPECT_EQ(object->GetPropertyAsString(NameString("CLASS")), expected);
			// Any other name is answered from the object's own settings: an
			// unknown one is logged and answers "" (tests/engine/app/settingsobjects_test.cpp,
			// tests/engine/audio/audiosubsystem_test.cpp).
			if (dynamic_cast<UQuorvelAudioDevice*>(object))
			{
				// Starts as "x" so that the empty string expected below can only come from the
				// call. Comparing the whole list of logged lines also requires that the query logs
				// exactly one.
				std::string answer = "x";
				EXPECT_EQ(qetest::LoggedDuring([&] { answer = object->GetPropertyAsString(NameString("Brightness")); }),
					(std::vector<std::string>{ "Queried unknown property for QuorvelAudioDevice: Brightness" }));
				EXPECT_EQ(answer, "");
			}
		}
	}

	TEST(NativeConstructors, SettingsObjectsStartWithTheirDefaults)
	{
		UQuorvelClient* client = Make<UQuorvelClient>();
		EXPECT_EQ(client->ConfigName, "Engine.QuorvelClient");
		EXPECT_FALSE(client->StartupFullscreen);
		EXPECT_EQ(client->WindowedViewportX, 1920);
		EXPECT_EQ(client->WindowedViewportY, 1080);
		EXPECT_EQ(client->WindowedColorBits, 32);
		// Zero for the fullscreen size, unlike the windowed one: no fullscreen resolution is
		// chosen at construction.
		EXPECT_EQ(client->FullscreenViewportX, 0);
		EXPECT_EQ(client->FullscreenViewportY, 0);
		EXPECT_EQ(client->FullscreenColorBits, 32);
		EXPECT_EQ(client->Brightness, 0.5f);
		EXPECT_FALSE(client->UseJoystick);
		EXPECT_TRUE(client->UseDirectInput);
		EXPECT_EQ(client->MinDesiredFrameRate, 200);
		EXPECT_TRUE(client->Decals);
		EXPECT_FALSE(client->NoDynamicLights);
		EXPECT_EQ(client->TextureDetail, "High");
		EXPECT_EQ(client->SkinDetail, "High");

		UQuorvelAudioDevice* audio = Make<UQuorvelAudioDevice>();
		EXPECT_EQ(audio->ClassPath, "Engine.QuorvelAudioDevice");
		EXPECT_EQ(audio->Viewport, nullptr);
		EXPECT_EQ(audio->Device, nullptr);
		// Empty even though the Channels setting checked below is already 16: constructing the
		// object does not size the array from the setting.
		ExpectEmpty(audio->SoundChannels, "SoundChannels");
		EXPECT_EQ(audio->CurrentSong, nullptr);
		EXPECT_EQ(audio->CurrentSection, 255);
		// Seven hex digits, so 134217727 and not the largest 32-bit int.
		EXPECT_EQ(audio->NextOneShotId, 0x7FFFFFF);
		const std::pair<uint8_t, int> bytes[] = { { audio->UseFilter, 1 }, { audio->UseSurround, 1 }, { audio->UseStereo, 1 },
			{ audio->UseCDMusic, 0 }, { audio->UseDigitalMusic, 1 }, { audio->UseSpatial, 1 }, { audio->UseReverb, 1 },
			{ audio->Use3dHardware, 1 }, { audio->LowSoundQuality, 0 }, { audio->ReverseStereo, 0 }, { audio->MusicVolume, 160 },
			{ audio->SoundVolume, 200 }, { audio->SpeechVolume, 200 } };
		// The message gives the position in the table, counted from 0: "byte setting 10" is
		// MusicVolume, expected to be 160.
		for (size_t i = 0; i < std::size(bytes); i++)
			EXPECT_EQ(bytes[i].first, bytes[i].second) << "byte setting " << i;
		EXPECT_EQ(audio->Latency, 40);
		EXPECT_EQ(audio->OutputRate, 44100);
		EXPECT_EQ(audio->Channels, 16);
		EXPECT_EQ(audio->AmbientFactor, 0.7f);

		UQuorvelRenderDevice* render = Make<UQuorvelRenderDevice>();
		EXPECT_EQ(render->ConfigName, "Engine.QuorvelRenderDevice");
		EXPECT_TRUE(render->Translucency);
		EXPECT_TRUE(render->VolumetricLighting);
		EXPECT_TRUE(render->ShinySurfaces);
		EXPECT_TRUE(render->Coronas);
		EXPECT_TRUE(render->HighDetailActors);

		EXPECT_EQ(Make<UQuorvelNetworkDevice>()->ConfigName, "Engine.QuorvelNetworkDevice");

		UViewport* viewport = Make<UViewport>();
		EXPECT_EQ(viewport->X, 0);
		EXPECT_EQ(viewport->SizeY, 0);
	}

	// Counts the audio devices destroyed.
	class CountingDevice : public AudioDevice
	{
	public:
		// Keeps a reference to the caller's counter, which therefore must outlive the device.
		explicit CountingDevice(int& destroyed) : destroyed(destroyed) {}
		~CountingDevice() override { destroyed++; }

	private:
		int& destroyed;
	};

	TEST(NativeConstructors, TheAudioObjectDeletesItsDevice)
	{
		int destroyed = 0;
		{
			// A local object instead of Make, so that the closing brace runs the destructor at a
			// known point. The counter is declared outside the block because the device still
			// writes to it then.
			UQuorvelAudioDevice audio(NameString("QeAudio"), nullptr, 0);
			audio.Device = std::make_unique<CountingDevice>(destroyed);
			// Gives the destructor a channel array that is not empty to clean up along with the
			// device.
			audio.SoundChannels.Resize(3);
		}
		// Exactly 1: 0 would mean the device was left behind, 2 that it was destroyed twice.
		EXPECT_EQ(destroyed, 1);
	}

	TEST(NativeConstructors, WindowsStartWithoutTimersAndReadyPending)
	{
		// Held as base pointers, so the loop checks the fields UWindow sets up in each derived
		// class. Fields of the derived classes are checked after it.
		UWindow* windows[] = { Make<UWindow>(), Make<URootWindow>(), Make<UEditWindow>(), Make<UCheckboxWindow>(), Make<UListWindow>() };
		for (UWindow* window : windows)
		{
			EXPECT_TRUE(window->WindowReadyPending);
			EXPECT_FALSE(window->WidthHardcoded);
			EXPECT_FALSE(window->HeightHardcoded);
			EXPECT_EQ(window->AlignOffsetX, 0.0f);
			EXPECT_TRUE(window->Timers.empty());
			EXPECT_EQ(window->NextTimerId, 0);
		}

		// A checkbox carries the button looks and the toggle state of its bases.
		UCheckboxWindow* checkbox = Make<UCheckboxWindow>();
		EXPECT_FALSE(checkbox->ToggleState);
		for (const ButtonStateLook& look : checkbox->StateLooks)
		{
			EXPECT_TRUE(look.Tint == Color(255, 255, 255, 255));
			EXPECT_EQ(look.Texture, nullptr);
		}

		UListWindow* list = Make<UListWindow>();
		EXPECT_TRUE(list->ColumnsNeedSizing);
		EXPECT_TRUE(list->HighlightTextColor == Color(255, 255, 255, 255));
		EXPECT_TRUE(list->Columns.empty());

		EXPECT_FALSE(Make<URootWindow>()->RenderViewportSet);
		EXPECT_FALSE(Make<UEditWindow>()->Modified);
		EXPECT_EQ(Make<UTextLogWindow>()->Time, 0.0f);
		EXPECT_EQ(Make<UClipWindow>()->ChildX, 0.0f);

		UGC* gc = Make<UGC>();
		EXPECT_EQ(gc->ClipRect.Right, 0.0f);
		EXPECT_TRUE(gc->ClipStack.empty());

		EXPECT_TRUE(Make<UDXGameDirectory>()->DirectoryPath.empty());
		EXPECT_TRUE(Make<UConEventRandomLabel>()->Labels.empty());
		ExpectEmpty(Make<UConAudioList>()->AudioEntries, "AudioEntries");
	}

	TEST(NativeConstructors, InternetLinksStartIdle)
	{
		UInternetLink* links[] = { Make<UInternetLink>(), Make<UTcpLink>(), Make<UUdpLink>() };
		for (UInternetLink* link : links)
		{
			// The resolve state is reached through a pointer, so the constructor must already have
			// made the slot; a null one would crash here.
			EXPECT_EQ(link->ResolveSlot->State, ResolveIdle);
			EXPECT_EQ(link->ResolveSlot->LastError, 0);
			EXPECT_EQ(link->ResolveSlot->Address.Addr, 0);
			EXPECT_EQ(link->ResolveSlot->Address.Port, 0);
			EXPECT_EQ(link->LocalAddr.Addr, 0);
			EXPECT_EQ(link->LocalAddr.Port, 0);
			ExpectFreshActor(link);
		}
		// The stream and datagram links make their non-blocking sockets.
		for (SocketHandle socket : { Make<UTcpLink>()->Socket, Make<UUdpLink>()->Socket })
		{
			// Has to come first and end the test: fcntl returns -1 on a bad handle, and -1 has
			// every bit set, so the O_NONBLOCK test below would pass.
			ASSERT_NE(socket, InvalidSocket);
			EXPECT_TRUE(fcntl(socket, F_GETFL, 0) & O_NONBLOCK);
		}

		// A link goes at once, and its socket with it.
		auto idle = std::make_unique<UUdpLink>(NameString("QeIdle"), nullptr, 0);
		// The handle is copied out because the link no longer exists after the reset.
		SocketHandle socket = idle->Socket;
		idle.reset();
		// fcntl fails with -1 on a closed descriptor. Nothing may open a file or socket between
		// the reset and this line, since the system could hand out the same number again.
		EXPECT_EQ(fcntl(socket, F_GETFL, 0), -1);
	}
}
