// The arithmetic of the titles' skeletal poses, against references written
// here in double precision from the quaternion algebra: track sampling,
// spherical interpolation, bone frames and their chains, and the root
// bone's walk up its animation ancestors.
#include "harrypotter/hp1animdata.h"
#include "harrypotter/hp1pose.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
	// A quaternion in doubles and the Hamilton product.
	struct Quat
	{
		double x = 0, y = 0, z = 0, w = 1;
	};

	Quat Mul(const Quat& a, const Quat& b)
	{
		return Quat{ a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
			a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z };
	}

	Quat Conj(const Quat& q)
	{
		return Quat{ -q.x, -q.y, -q.z, q.w };
	}

	Quat FromFloat(const quaternion& q)
	{
		return Quat{ q.x, q.y, q.z, q.w };
	}

	std::array<double, 3> D(const vec3& v)
	{
		return { v.x, v.y, v.z };
	}

	// The row-vector frame of a key turns a point by the conjugate: q* p q.
	std::array<double, 3> TurnRow(const std::array<double, 3>& p, const Quat& q)
	{
		Quat r = Mul(Mul(Conj(q), Quat{ p[0], p[1], p[2], 0 }), q);
		return { r.x, r.y, r.z };
	}

	std::array<double, 3> Add(const std::array<double, 3>& a, const std::array<double, 3>& b)
	{
		return { a[0] + b[0], a[1] + b[1], a[2] + b[2] };
	}

	// Slerp from the textbook: the shorter way, exactly unit length.
	Quat ReferenceSlerp(Quat a, Quat b, double x)
	{
		double c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
		if (c < 0)
		{
			b = Quat{ -b.x, -b.y, -b.z, -b.w };
			c = -c;
		}
		double theta = std::acos(std::min(c, 1.0));
		double s = std::sin(theta);
		double wa = std::sin((1 - x) * theta) / s, wb = std::sin(x * theta) / s;
		return Quat{ a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb };
	}

	quaternion RandomUnit(std::mt19937& random)
	{
		std::normal_distribution<float> normal;
		quaternion q(normal(random), normal(random), normal(random), normal(random));
		float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
		return quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
	}

	// The same rotation: equal up to the sign.
	void ExpectSameRotation(const quaternion& q, const Quat& r, double tolerance, const std::string& label)
	{
		double sign = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w < 0 ? -1 : 1;
		EXPECT_NEAR(q.x, sign * r.x, tolerance) << label;
		EXPECT_NEAR(q.y, sign * r.y, tolerance) << label;
		EXPECT_NEAR(q.z, sign * r.z, tolerance) << label;
		EXPECT_NEAR(q.w, sign * r.w, tolerance) << label;
	}

	void ExpectPoint(const vec3& v, const std::array<double, 3>& r, double tolerance, const std::string& label)
	{
		EXPECT_NEAR(v.x, r[0], tolerance) << label;
		EXPECT_NEAR(v.y, r[1], tolerance) << label;
		EXPECT_NEAR(v.z, r[2], tolerance) << label;
	}

	HP1AnimTrack Track(std::vector<quaternion> rot, std::vector<vec3> pos, std::vector<float> times, float timeScale)
	{
		HP1AnimTrack track;
		for (const quaternion& q : rot)
			track.RotKeys.Add(q);
		for (const vec3& p : pos)
			track.PosKeys.Add(p);
		for (float t : times)
			track.KeyTimes.Add(t);
		track.TimeScale = timeScale;
		return track;
	}

	// Slerp against the textbook formula over random pairs and factors, unit
	// length kept; (anti)parallel pairs give the first.
	TEST(PoseMath, SlerpFollowsTheTextbook)
	{
		std::mt19937 random(2024);
		std::uniform_real_distribution<float> factor(0.0f, 1.0f);
		for (int i = 0; i < 500; i++)
		{
			quaternion a = RandomUnit(random), b = RandomUnit(random);
			float x = factor(random);
			Quat expected = ReferenceSlerp(FromFloat(a), FromFloat(b), x);
			quaternion q = HP1Anim::Slerp(a, b, x);
			// The result keeps a's sign: the shorter way toward b or -b.
			EXPECT_NEAR(q.x, expected.x, 2e-5) << i;
			EXPECT_NEAR(q.y, expected.y, 2e-5) << i;
			EXPECT_NEAR(q.z, expected.z, 2e-5) << i;
			EXPECT_NEAR(q.w, expected.w, 2e-5) << i;
			EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 2e-5) << i;
		}
		const quaternion a(0.5f, 0.5f, 0.5f, 0.5f);
		EXPECT_EQ(HP1Anim::Slerp(a, a, 0.3f), a);
		EXPECT_EQ(HP1Anim::Slerp(a, quaternion(-0.5f, -0.5f, -0.5f, -0.5f), 0.7f), a);
	}

	// A key's frame turns points as q* p q and moves them by the position;
	// a chain of three bones combined parent first puts its points where
	// the quaternion products put them, within 1e-4.
	TEST(PoseMath, BoneFramesAndChains)
	{
		std::mt19937 random(77);
		std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
		auto randomPoint = [&] { return vec3(coordinate(random), coordinate(random), coordinate(random)); };
		for (int i = 0; i < 100; i++)
		{
			HP1BoneKey keys[3];
			for (HP1BoneKey& key : keys)
				key = HP1BoneKey{ RandomUnit(random), randomPoint() };
			const vec3 p = randomPoint();

			HP1BoneTransform frame = HP1Anim::BoneTransformFromKey(keys[0]);
			ExpectPoint(frame.Row0, TurnRow({ 1, 0, 0 }, FromFloat(keys[0].Rotation)), 1e-5, "row 0");
			ExpectPoint(frame.Row1, TurnRow({ 0, 1, 0 }, FromFloat(keys[0].Rotation)), 1e-5, "row 1");
			ExpectPoint(frame.Row2, TurnRow({ 0, 0, 1 }, FromFloat(keys[0].Rotation)), 1e-5, "row 2");

			HP1BoneTransform chain = HP1Anim::BoneTransformFromKey(keys[0]);
			for (int bone = 1; bone < 3; bone++)
				chain = HP1Anim::CombineBoneTransforms(chain, HP1Anim::BoneTransformFromKey(keys[bone]));
			const vec3 placed = chain.Row0 * p.x + chain.Row1 * p.y + chain.Row2 * p.z + chain.Origin;
			std::array<double, 3> expected = D(p);
			for (int bone = 2; bone >= 0; bone--)
				expected = Add(TurnRow(expected, FromFloat(keys[bone].Rotation)), D(keys[bone].Position));
			ExpectPoint(placed, expected, 1e-4, "chain point " + std::to_string(i));
		}
	}

	// A frame carried through the column-major matrix: the origin as a
	// point, the rows as directions.
	TEST(PoseMath, FramesThroughAMatrix)
	{
		mat4 m = mat4::Multiply(mat4::Translate(5.0f, -3.0f, 2.0f), mat4::Scale(2.0f, 3.0f, 4.0f));
		HP1BoneTransform frame;
		frame.Origin = vec3(1.0f, 1.0f, 1.0f);
		frame.Row0 = vec3(0.0f, 1.0f, 0.0f);
		HP1BoneTransform placed = HP1Anim::TransformByMatrix(m, frame);
		ExpectPoint(placed.Origin, { 7, 0, 6 }, 1e-6, "origin");
		ExpectPoint(placed.Row0, { 0, 3, 0 }, 1e-6, "row 0");
		ExpectPoint(placed.Row2, { 0, 0, 4 }, 1e-6, "row 2");
	}

	// Sampling a track of keys at 0, 1 and 2 (times 2 and 2 scaled by 0.5)
	// over a duration of 3.
	TEST(PoseMath, SampleTrack)
	{
		const quaternion r0(0.0f, 0.0f, 0.0f, 1.0f), r1(0.0f, 0.0f, 0.6f, 0.8f), r2(0.6f, 0.0f, 0.0f, 0.8f);
		const HP1AnimTrack track = Track({ r0, r1, r2 }, { vec3(0, 0, 0), vec3(10, 0, 0), vec3(10, 20, 0) }, { 7, 2, 2 }, 0.5f);
		struct Case
		{
			const char* Label;
			float Time;
			quaternion Rotation;
			vec3 Position;
		};
		const Case cases[] = {
			{ "between keys 0 and 1", 0.5f, HP1Anim::Slerp(r0, r1, 0.5f), vec3(5, 0, 0) },
			{ "on key 1", 1.0f, r1, vec3(10, 0, 0) },
			{ "on the last key", 2.0f, r2, vec3(10, 20, 0) },
			{ "past the last key: back toward key 0 until the duration", 2.5f, HP1Anim::Slerp(r2, r0, 0.5f), vec3(5, 10, 0) },
			{ "a negative time: from key 0 toward key 1 by a factor below 0", -0.5f, HP1Anim::Slerp(r0, r1, -0.5f), vec3(-5, 0, 0) },
			{ "at 0", 0.0f, r0, vec3(0, 0, 0) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			HP1BoneKey key = HP1Anim::SampleTrack(track, c.Time, 3.0f);
			EXPECT_EQ(key.Rotation, c.Rotation);
			ExpectPoint(key.Position, D(c.Position), 1e-5, "position");
		}
		// The factor below 0 turns the other way from key 0.
		Quat back = ReferenceSlerp(FromFloat(r0), FromFloat(r1), -0.5);
		ExpectSameRotation(HP1Anim::SampleTrack(track, -0.5f, 3.0f).Rotation, back, 1e-5, "negative factor");

		// One rotation key under several time keys keeps its rotation while
		// the positions interpolate; fewer positions than keys hold the last.
		const HP1AnimTrack oneRotation = Track({ r1 }, { vec3(0, 0, 0), vec3(10, 0, 0) }, { 0, 2, 2 }, 0.5f);
		HP1BoneKey key = HP1Anim::SampleTrack(oneRotation, 0.5f, 3.0f);
		ExpectSameRotation(key.Rotation, FromFloat(r1), 1e-6, "one rotation key");
		ExpectPoint(key.Position, { 5, 0, 0 }, 1e-5, "positions interpolate");
		key = HP1Anim::SampleTrack(oneRotation, 1.5f, 3.0f);
		ExpectPoint(key.Position, { 10, 0, 0 }, 1e-5, "the last position key held");

		// A single time key, no rotation keys, one position key: the first
		// keys as they are.
		key = HP1Anim::SampleTrack(Track({ r2, r1 }, { vec3(1, 2, 3) }, { 4 }, 1.0f), 0.7f, 3.0f);
		EXPECT_EQ(key.Rotation, r2);
		ExpectPoint(key.Position, { 1, 2, 3 }, 0, "one time key");
		key = HP1Anim::SampleTrack(Track({}, { vec3(1, 2, 3), vec3(4, 5, 6) }, { 0, 1, 1 }, 1.0f), 0.7f, 3.0f);
		EXPECT_EQ(key.Rotation, quaternion(0, 0, 0, 1));
		ExpectPoint(key.Position, { 1, 2, 3 }, 0, "no rotation keys");
		key = HP1Anim::SampleTrack(Track({ r0, r1 }, { vec3(1, 2, 3) }, { 0, 1 }, 1.0f), 0.5f, 3.0f);
		ExpectPoint(key.Position, { 1, 2, 3 }, 0, "one position key");
		key = HP1Anim::SampleTrack(Track({ r0, r1 }, {}, { 0, 1 }, 1.0f), 0.5f, 3.0f);
		ExpectPoint(key.Position, { 0, 0, 0 }, 0, "no position keys");
	}

	HP1AnimData ChainData(std::vector<int32_t> parents)
	{
		HP1AnimData data;
		for (int32_t parent : parents)
			data.Bones.Add(HP1AnimBone{ NameString("Bone"), 0, parent });
		data.Moves.Resize(1);
		return data;
	}

	// The root's sample composed with its animation ancestors' is the chain
	// of their frames; parents that lead in a circle end the walk.
	TEST(PoseMath, SampleRootWalksUpItsAncestors)
	{
		std::mt19937 random(5);
		HP1AnimData data = ChainData({ -1, 0, 1 });
		HP1AnimMove& move = data.Moves[0];
		move.Duration = 2.0f;
		HP1BoneKey keys[3];
		for (int i = 0; i < 3; i++)
		{
			keys[i] = HP1BoneKey{ RandomUnit(random), vec3(float(i) * 3.0f, 1.0f, -2.0f) };
			move.Tracks.Add(Track({ keys[i].Rotation }, { keys[i].Position }, { 0 }, 1.0f));
		}
		HP1BoneKey root = HP1Anim::SampleRoot(data, move, 2, 0.5f);
		HP1BoneTransform chain = HP1Anim::CombineBoneTransforms(
			HP1Anim::CombineBoneTransforms(HP1Anim::BoneTransformFromKey(keys[0]), HP1Anim::BoneTransformFromKey(keys[1])),
			HP1Anim::BoneTransformFromKey(keys[2]));
		HP1BoneTransform sampled = HP1Anim::BoneTransformFromKey(root);
		ExpectPoint(sampled.Origin, D(chain.Origin), 1e-4, "origin");
		ExpectPoint(sampled.Row0, D(chain.Row0), 1e-5, "row 0");
		ExpectPoint(sampled.Row1, D(chain.Row1), 1e-5, "row 1");
		ExpectPoint(sampled.Row2, D(chain.Row2), 1e-5, "row 2");
		Quat product = Mul(Mul(FromFloat(keys[2].Rotation), FromFloat(keys[1].Rotation)), FromFloat(keys[0].Rotation));
		ExpectSameRotation(root.Rotation, product, 1e-5, "rotation");

		// A parent past the move's tracks ends the walk at once.
		HP1AnimMove fewer;
		fewer.Duration = 2.0f;
		fewer.Tracks.Add(Track({ keys[0].Rotation }, { keys[0].Position }, { 0 }, 1.0f));
		HP1AnimData shortData = ChainData({ 3, 0 });
		HP1BoneKey alone = HP1Anim::SampleRoot(shortData, fewer, 0, 0.5f);
		EXPECT_EQ(alone.Rotation, keys[0].Rotation);

		// Bones 0 and 1 each other's parents: the walk ends after as many steps
		// as there are tracks.
		HP1AnimData circle = ChainData({ 1, 0 });
		HP1AnimMove two;
		two.Duration = 2.0f;
		two.Tracks.Add(Track({ keys[0].Rotation }, { keys[0].Position }, { 0 }, 1.0f));
		two.Tracks.Add(Track({ keys[1].Rotation }, { keys[1].Position }, { 0 }, 1.0f));
		HP1BoneKey walked = HP1Anim::SampleRoot(circle, two, 1, 0.5f);
		Quat twice = Mul(Mul(FromFloat(keys[1].Rotation), FromFloat(keys[0].Rotation)), FromFloat(keys[1].Rotation));
		ExpectSameRotation(walked.Rotation, twice, 1e-5, "two steps round the circle");
	}
}
