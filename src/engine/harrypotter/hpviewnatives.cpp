// The story titles' view and skeleton natives, in place of the standard
// placeholders at the same indices, the console's native fonts, a pawn's
// weapon frame and the titles' field-of-view correction.
#include "harrypotter/hpviewnatives.h"

#include "harrypotter/hp1pose.h"
#include "harrypotter/titleproperty.h"

#include "core/coords.h"
#include "level/actor.h"
#include "level/axesrotation.h"
#include "level/collisionhash.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/meshes.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/properties.h"
#include "render/nativefonts.h"
#include "render/renderhost.h"
#include "vm/functionlookup.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"
#include "widgets/core/widget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace
{
	// Stair pitch: longer steps than this keep the pitch.
	constexpr float StairLongestStep = 0.33f;
	// A full turn is 65536 units, so these are about 30 degrees up and 27.5 degrees down.
	constexpr int32_t StairRisePitch = 5400;
	constexpr int32_t StairFallPitch = -5000;

	// The hit time of a trace of the pawn through movers and world geometry.
	float StairTrace(UPawn* pawn, CollisionHash* hash, const vec3& start, const vec3& end, const vec3& extent)
	{
		// No hash counts as a clear way: 1 is the time StairTarget reads as "nothing hit".
		if (!hash)
			return 1.0f;
		TraceFilter filter;
		filter.Movers = true;
		filter.World = true;
		return hash->TraceFirstHit(start, end, pawn, extent, filter).Time;
	}

	// The pitch the view tends to: 5400 up a rising floor ahead, -5000 down a
	// falling one, the pitch itself where it already leans that way, else 0.
	int32_t StairTarget(UPawn* pawn, int32_t pitch)
	{
		CollisionHash* hash = pawn->GetCollisionHash();
		const Rotator& view = pawn->ViewRotation();
		const float yaw = Rotator::UnitsToRadians(view.Yaw);
		const vec3 dir(std::cos(yaw), std::sin(yaw), 0.0f);
		// The probes scale with g. With g = 100 the way is probed 200 units ahead, the floor is
		// searched for 300 units down, and the band around 0.7 g runs from 64 to 76.
		const float g = pawn->BaseEyeHeight() + pawn->CollisionHeight();
		const vec3 location = pawn->Location();
		const vec3 eye = location + vec3(0.0f, 0.0f, pawn->BaseEyeHeight());
		const vec3 box(pawn->CollisionRadius(), pawn->CollisionRadius(), 1.0f);
		const float down = 3.0f * g;

		// A hit time is a fraction of the traced line, so multiplying by the line's length turns
		// it into units. Less than 0.8 g of free way gives no stair pitch.
		const float free = 2.0f * g * StairTrace(pawn, hash, eye, eye + dir * (2.0f * g), box);
		if (free <= 0.8f * g)
			return 0;
		// The floor is sampled at half the free way and again at its end; the difference between
		// the two drops tells which way it slopes.
		const vec3 mid = eye + dir * (free * 0.5f);
		const float midTime = StairTrace(pawn, hash, mid, mid - vec3(0.0f, 0.0f, down), box);
		if (midTime >= 1.0f)
			return 0;
		const float drop = down * midTime;
		const vec3 far = eye + dir * free;
		if (drop < 0.7f * g - 6.0f)
		{
			// With g = 100, a drop of 50 here and 35 at the far end gives 5400. A far drop of 45
			// is within the 10 units of tolerance, so an upward pitch is kept and a downward one
			// becomes 0.
			const float farDrop = down * StairTrace(pawn, hash, far, far - vec3(0.0f, 0.0f, down), box);
			return drop - 10.0f > farDrop ? StairRisePitch : std::max(pitch, 0);
		}
		if (drop > 0.7f * g + 6.0f)
		{
			// The eye's probe can pass above an obstacle, so a thin line at the height of Location
			// has to be clear as well before the view may tilt down.
			if (StairTrace(pawn, hash, location, location + dir * (0.9f * free), vec3(0.0f)) != 1.0f)
				return 0;
			// Where the far trace finds no floor, farDrop is the whole 3 g, so a ledge normally
			// tilts the view down as falling stairs do.
			const float farDrop = down * StairTrace(pawn, hash, far, far - vec3(0.0f, 0.0f, down), box);
			return farDrop > drop + 10.0f ? StairFallPitch : std::min(pitch, 0);
		}
		return 0;
	}

	// The player's camera: its location and rotation, as the class's script
	// PlayerCalcView leaves them when it has one. The view actor the event
	// gives back is not used.
	void PlayerCamera(UPlayerPawn* player, vec3& location, Rotator& rotation)
	{
		// These values stand whenever the event is missing or its parameters don't have the
		// expected form.
		location = player->Location();
		rotation = player->Rotation();
		const NameString event("PlayerCalcView");
		UFunction* calcView = FindVirtualFunction(player, event);
		if (!calcView || calcView->Properties.Count < 3)
			return;
		auto* locationParameter = UObject::TryCast<UStructProperty>(calcView->Properties[1]);
		auto* rotationParameter = UObject::TryCast<UStructProperty>(calcView->Properties[2]);
		if (!locationParameter || !rotationParameter)
			return;
		// Properties whose whole block is the variable each reference points at.
		static UObjectProperty* actorReference = GC::New<UObjectProperty>(NameString(), nullptr, 0);
		static UStructProperty* locationReference = GC::New<UStructProperty>(NameString(), nullptr, 0);
		static UStructProperty* rotationReference = GC::New<UStructProperty>(NameString(), nullptr, 0);
		// The reference properties are static and shared by all calls, so their struct types are
		// set again for the function found this time.
		locationReference->Struct = locationParameter->Struct;
		rotationReference->Struct = rotationParameter->Struct;
		UObject* viewActor = player;
		Array<ExpressionValue> args;
		// The arguments refer to the local and the caller's variables themselves, so what the
		// event writes arrives there without copying back; the variables have to outlive the call.
		args.Add(ExpressionValue::PropertyRefAs(&viewActor, actorReference, ExpressionValueType::Object));
		args.Add(ExpressionValue::PropertyRefAs(&location, locationReference, ExpressionValueType::Vector));
		args.Add(ExpressionValue::PropertyRefAs(&rotation, rotationReference, ExpressionValueType::Rotator));
		CallEventByName(player, event, std::move(args));
	}

	void BonePosNative(UObject* self, NameString bone, vec3& result)
	{
		result = HPViewNatives::BonePos(UObject::Cast<UActor>(self), bone);
	}

	void FindStairRotationNative(UObject* self, float seconds, int32_t& result)
	{
		result = HPViewNatives::FindStairRotation(UObject::Cast<UPawn>(self), seconds);
	}

	void ScreenToWorldNative(UObject* self, vec3 screen, vec3& result)
	{
		auto* player = UObject::Cast<UPlayerPawn>(self);
		Widget* window = RenderHost::Get().GameWindowWidget();
		// Without a window both sizes are 0. ScreenToWorld then skips its division by the width
		// and works with the depth alone.
		const int width = window ? window->GetPixelWidth() : 0;
		const int height = window ? window->GetPixelHeight() : 0;
		result = HPViewNatives::ScreenToWorld(player, screen, width, height);
	}

	// The name may be a string, a name or None (empty), the height an int, a
	// byte, a float or None (0): the parameters' conversions take them.
	void CreateNativeFontNative(UObject* self, std::string name, int32_t height, UObject*& result)
	{
		PackageManager* packages = self->Package ? self->Package->GetPackageManager() : nullptr;
		result = packages ? CreateNativeFont(*packages, name, height) : nullptr;
	}
}

vec3 HPViewNatives::BonePos(UActor* actor, const NameString& bone)
{
	if (auto* mesh = UObject::TryCast<USkeletalMesh>(actor->Mesh()))
	{
		vec3 origin;
		vec3 axes[3];
		// The origin counts only when the lookup succeeds; otherwise control falls through to the
		// actor's Location.
		if (HP1Anim::GetBoneCoords(actor, mesh, mesh->FindBone(bone), origin, axes))
			return origin;
	}
	return actor->Location();
}

bool HPViewNatives::UpdateWeaponTransform(UPawn* pawn, mat4& out)
{
	auto* mesh = UObject::TryCast<USkeletalMesh>(pawn->Mesh());
	vec3 origin;
	vec3 axes[3];
	// Leaving here touches neither the stored properties nor out, so the caller must not use out
	// after false.
	if (!mesh || !HP1Anim::GetWeaponCoords(pawn, mesh, origin, axes))
		return false;
	// Looked up together; a class without them raises on the write.
	static TitleProperty weaponLoc("WeaponLoc");
	static TitleProperty weaponRot("WeaponRot");
	const PropertyOffset& locOffset = weaponLoc.In(pawn);
	const PropertyOffset& rotOffset = weaponRot.In(pawn);
	PropertyRef<vec3>(pawn, locOffset) = origin;
	// The same frame is stored as a rotator for scripts and returned as a matrix below; a change
	// to one has to be made to the other.
	PropertyRef<Rotator>(pawn, rotOffset) = RotatorFromDirectionAndUp(axes[0], axes[1], axes[2]);
	out = mat4::Identity();
	for (int column = 0; column < 3; column++)
	{
		out(0, column) = axes[column].x;
		out(1, column) = axes[column].y;
		out(2, column) = axes[column].z;
		out(3, column) = 0.0f;
	}
	out(0, 3) = origin.x;
	out(1, 3) = origin.y;
	out(2, 3) = origin.z;
	out(3, 3) = 1.0f;
	return true;
}

int32_t HPViewNatives::FindStairRotation(UPawn* pawn, float seconds)
{
	int32_t pitch = pawn->ViewRotation().Pitch;
	// This comes before any write, so a long step leaves ViewRotation untouched as well.
	if (seconds > StairLongestStep)
		return pitch;
	if (pitch > 32768)
	{
		// Pitches in the upper half turn become negative, so the distance to a target near 0 is
		// measured the short way: 60536 becomes -5000.
		pitch = (pitch & 0xFFFF) - 65536;
		pawn->ViewRotation().Pitch = pitch;
	}
	if (!pawn->XLevel())
		return pitch;
	const int32_t target = StairTarget(pawn, pitch);
	const int32_t error = std::abs(pitch - target);
	if (error == 0)
		return target;
	// From an error of 1000 on, the pitch closes in at 8 times the error per second. Below that
	// the rate rises as the error shrinks, 16 at 500, which keeps the speed near 8000 units per
	// second to the end.
	const int32_t rate = error >= 1000 ? 8 : 8000 / error;
	// Capping the weight at 1 prevents overshooting. From pitch 0 toward 5400, 0.05 s gives a
	// weight of 0.4 and a pitch of 2160.
	const double weight = std::min(1.0, double(seconds) * rate);
	return int32_t(float((1.0 - weight) * pitch + target * weight));
}

vec3 HPViewNatives::ScreenToWorld(UPlayerPawn* player, const vec3& screen, int width, int height)
{
	const float fov = CorrectFovForAspect(player->FovAngle(), width, height);
	// With 90 degrees, a width of 640 and a depth of 100, f is 0.15625, so x = 480 lies 50 units
	// off the centre and the edge 100. The height uses the width's factor too, as pixels are taken
	// as square.
	const float f = width > 0 ? std::tan(fov * std::numbers::pi_v<float> / 360.0f) * screen.z / float(width) : 0.0f;
	const vec3 v((2.0f * screen.x - float(width)) * f, (2.0f * screen.y - float(height)) * f, screen.z);
	vec3 location;
	Rotator rotation;
	PlayerCamera(player, location, rotation);
	const Coords c = Coords::FromRotator(rotation);
	return location + vec3(dot(c.XAxis, v), dot(c.YAxis, v), dot(c.ZAxis, v));
}

float CorrectFovForAspect(float fov, int width, int height)
{
	if (width <= 0 || height <= 0)
		return fov;
	const float ratio = (float(width) / float(height)) / 1.3333334f;
	// Narrower windows keep their angle, and angles outside 0 to 180 are passed through because
	// the tangent of half the angle would be useless for them.
	if (ratio <= 1.0f || fov <= 0.0f || fov >= 180.0f)
		return fov;
	// The constants are pi / 360 and 360 / pi, which convert between full degrees and half
	// radians. At 1920 by 1080 the ratio is 1.333, so 90 degrees become about 106.3.
	return std::atan(std::tan(fov * 0.008726646f) * ratio) * 114.59155f;
}

void HPViewNatives::RegisterNatives()
{
	NativeFunctions::ReplaceNative(524, [] { RegisterVMNativeFunc_2("Pawn", "FindStairRotation", &FindStairRotationNative, 524); });
	NativeFunctions::ReplaceNative(542, [] { RegisterVMNativeFunc_2("PlayerPawn", "ScreenToWorld", &ScreenToWorldNative, 542); });
	RegisterVMNativeFunc_3("Console", "CreateNativeFont", &CreateNativeFontNative, 0);
}

void HPBoneNatives::RegisterNatives()
{
	NativeFunctions::ReplaceNative(257, [] { RegisterVMNativeFunc_2("Actor", "BonePos", &BonePosNative, 257); });
}
