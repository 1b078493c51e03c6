// The natives of Unreal 227's emitter and projector classes. The engine
// simulates no particles and projects nothing: each native logs its text
// once and returns, and AllParticles is a loop that never runs. Elsewhere
// none of them is registered.
//
// The emitter natives take the emitter as their first value, not as Self; a
// first value of another actor class raises the cast error before anything is
// logged (None passes).
#include "natives/nativeregistrars.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/emitters.h"
#include "vm/iterator.h"
#include "vm/nativebinding.h"

#include "natives/objectiterators.h"

#include <optional>

namespace
{
	const char* const XParticleEmitterClass = "XParticleEmitter";
	const char* const XEmitterClass = "XEmitter";
	const char* const ProjectorClass = "Projector";

	// The loop of AllParticles: it holds the loop variable it was made with
	// and ends at once, writing nothing into it.
	class AllParticlesIterator : public Iterator
	{
	public:
		explicit AllParticlesIterator(UObject*& variable) : variable(&variable) {}

		bool Next() override
		{
			variable = nullptr;
			return false;
		}

	private:
		UObject** variable;
	};

	/////////////////////////////////////////////////////////////////////////
	// XParticleEmitter

	void SetParticlesProps(UObject* emitter, std::optional<float> first, std::optional<float> second)
	{
		(void)first;
		(void)second;
		UObject::Cast<UXParticleEmitter>(emitter);
		LogUnimplemented("XParticleEmitter.SetParticlesProps() [U227]");
	}

	void AllParticles(UObject* emitter, UObject*& particle)
	{
		(void)emitter;
		SetPendingIterator(new AllParticlesIterator(particle));
	}

	/////////////////////////////////////////////////////////////////////////
	// XEmitter

	void SpawnParticles(UObject* emitter, int32_t count)
	{
		(void)count;
		UObject::Cast<UXEmitter>(emitter);
		LogUnimplemented("XEmitter.SpawnParticles() [U227]");
	}

	void SetMaxParticles(UObject* emitter, int32_t count)
	{
		(void)count;
		UObject::Cast<UXEmitter>(emitter);
		LogUnimplemented("XEmitter.SetMaxParticles() [U227]");
	}

	void Kill(UObject* emitter)
	{
		UObject::Cast<UXEmitter>(emitter);
		LogUnimplemented("XEmitter.Kill() [U227]");
	}

	void EmTrigger(UObject* emitter)
	{
		UObject::Cast<UXEmitter>(emitter);
		LogUnimplemented("XEmitter.EmTrigger() [U227]");
	}

	/////////////////////////////////////////////////////////////////////////
	// Projector: Self and the argument are not used.

	template<const char* Text>
	void ProjectorStub(UObject* self)
	{
		(void)self;
		LogUnimplemented(Text);
	}

	template<const char* Text>
	void ProjectorActorStub(UObject* self, UObject* actor)
	{
		(void)self;
		(void)actor;
		LogUnimplemented(Text);
	}

	constexpr char AttachPrjDecalText[] = "Projector.AttachPrjDecal() [U227]";
	constexpr char DeattachPrjDecalText[] = "Projector.DeattachPrjDecal() [U227]";
	constexpr char AttachActorText[] = "Projector.AttachActor() [U227]";
	constexpr char DeattachActorText[] = "Projector.DetachActor() [U227]";
	constexpr char DeattachAllActorsText[] = "Projector.DetachAllActors() [U227]";
}

void RegisterXParticleEmitterNatives()
{
	if (!RunningGame().IsUnreal227())
		return;
	RegisterVMNativeFunc_3(XParticleEmitterClass, "SetParticlesProps", &SetParticlesProps, 1770);
	RegisterVMNativeFunc_2(XParticleEmitterClass, "AllParticles", &AllParticles, 1771);
}

void RegisterXEmitterNatives()
{
	if (!RunningGame().IsUnreal227())
		return;
	RegisterVMNativeFunc_2(XEmitterClass, "SpawnParticles", &SpawnParticles, 1766);
	RegisterVMNativeFunc_2(XEmitterClass, "SetMaxParticles", &SetMaxParticles, 1767);
	RegisterVMNativeFunc_1(XEmitterClass, "Kill", &Kill, 1768);
	RegisterVMNativeFunc_1(XEmitterClass, "EmTrigger", &EmTrigger, 1769);
}

void RegisterProjectorNatives()
{
	if (!RunningGame().IsUnreal227())
		return;
	RegisterVMNativeFunc_0(ProjectorClass, "AttachPrjDecal", &ProjectorStub<AttachPrjDecalText>, 350);
	RegisterVMNativeFunc_0(ProjectorClass, "DeattachPrjDecal", &ProjectorStub<DeattachPrjDecalText>, 351);
	RegisterVMNativeFunc_1(ProjectorClass, "AttachActor", &ProjectorActorStub<AttachActorText>, 352);
	RegisterVMNativeFunc_1(ProjectorClass, "DeattachActor", &ProjectorActorStub<DeattachActorText>, 353);
	RegisterVMNativeFunc_0(ProjectorClass, "DeattachAllActors", &ProjectorStub<DeattachAllActorsText>, 354);
}
