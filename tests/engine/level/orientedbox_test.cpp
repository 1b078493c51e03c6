// The box tests under the Harry Potter titles' turned and mesh shapes: the
// overlap with its push-out (more than 0.003 on every axis), and the swept
// box (0.001 short of the contact; free out of an overlap, blocked deeper in).
#include "level/orientedbox.h"

#include <gtest/gtest.h>

namespace
{
	// Added per axis these half sizes give 11, so each case below reads as a point, the moving
	// box's centre, against a cube reaching from -11 to 11.
	const dvec3 FixedHalfSize(10.0, 10.0, 10.0);
	const dvec3 MovingHalfSize(1.0, 1.0, 1.0);

	TEST(BoxOverlapDepth, OverlapsOnlyByMoreThanTheMargin)
	{
		struct Case
		{
			const char* what;
			dvec3 center;
			bool overlaps;
			double depth;
			// Points from the fixed box toward the moving one, along the axis of least depth. For
			// a centre at (10.5, 10.5, 0) the depths are 0.5, 0.5 and 11, and the tie goes to y.
			dvec3 normal;
		};
		const Case cases[] = {
			{ "face to face", dvec3(11.0, 0.0, 0.0), false, 0.0, dvec3() },
			{ "by 0.003", dvec3(10.997, 0.0, 0.0), false, 0.0, dvec3() },
			{ "by 0.003 on one axis only", dvec3(0.0, -10.997, 0.0), false, 0.0, dvec3() },
			{ "by 0.004 along +x", dvec3(10.996, 0.0, 0.0), true, 0.004, dvec3(1.0, 0.0, 0.0) },
			{ "below, pushed down", dvec3(0.0, 0.0, -10.5), true, 0.5, dvec3(0.0, 0.0, -1.0) },
			{ "at the centre +z wins the tie", dvec3(), true, 11.0, dvec3(0.0, 0.0, 1.0) },
			{ "y before x on a tie", dvec3(10.5, 10.5, 0.0), true, 0.5, dvec3(0.0, 1.0, 0.0) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			// Start values that no case expects, so an overlap that leaves either output unwritten
			// fails the checks below.
			dvec3 normal(7.0, 7.0, 7.0);
			double depth = -1.0;
			ASSERT_EQ(BoxOverlapDepth(FixedHalfSize, c.center, MovingHalfSize, normal, depth), c.overlaps);
			if (!c.overlaps)
				continue;
			EXPECT_NEAR(depth, c.depth, 1e-9);
			EXPECT_EQ(normal, c.normal);
		}
	}

	TEST(SweepBoxThroughBox, ContactsFacesAndStartsInside)
	{
		struct Case
		{
			const char* what;
			dvec3 start;
			dvec3 end;
			// Share of the way from start to end, 1 when nothing blocks. The 0.001 comes off this
			// share, not off the distance: on a 40-unit sweep it is 0.04 units.
			double fraction;
			dvec3 normal;
		};
		const Case cases[] = {
			// H = 11: the -x face is met at 9 / 40 of the way.
			{ "into the -x face", dvec3(-20.0, 0.0, 0.0), dvec3(20.0, 0.0, 0.0), 0.225 - 0.001, dvec3(-1.0, 0.0, 0.0) },
			{ "into the +z face", dvec3(0.0, 0.0, 31.0), dvec3(0.0, 0.0, -9.0), 0.5 - 0.001, dvec3(0.0, 0.0, 1.0) },
			{ "short of the box", dvec3(-20.0, 0.0, 0.0), dvec3(-12.0, 0.0, 0.0), 1.0, dvec3() },
			{ "away from it", dvec3(-20.0, 0.0, 0.0), dvec3(-40.0, 0.0, 0.0), 1.0, dvec3() },
			{ "grazing along an edge", dvec3(-20.0, 11.0, 0.0), dvec3(20.0, 11.0, 0.0), 1.0, dvec3() },
			{ "out of an overlap", dvec3(10.5, 0.0, 0.0), dvec3(30.0, 0.0, 0.0), 1.0, dvec3() },
			{ "deeper into an overlap", dvec3(10.5, 0.0, 0.0), dvec3(8.0, 0.0, 0.0), 0.0, dvec3(1.0, 0.0, 0.0) },
			{ "touching, sliding along", dvec3(-11.0, 0.0, 0.0), dvec3(-11.0, 5.0, 0.0), 1.0, dvec3() },
			{ "touching, pressing in", dvec3(-11.0, 0.0, 0.0), dvec3(-9.0, 0.0, 0.0), 0.0, dvec3(-1.0, 0.0, 0.0) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			dvec3 normal;
			double f = SweepBoxThroughBox(FixedHalfSize, c.start, c.end, MovingHalfSize, normal);
			EXPECT_NEAR(f, c.fraction, 1e-9);
			// A free sweep has no contact face, so the normal is compared only when something
			// blocked.
			if (f < 1.0)
			{
				EXPECT_EQ(normal, c.normal);
			}
		}
	}

	TEST(OrientedBox, FramesAndEnclosedExtents)
	{
		// The frame is a quarter turn about z: (100, 5, 2) less the centre is (0, 5, 2), which
		// lies 5 along AxisX, 0 along AxisY and 2 along AxisZ.
		OrientedBox box;
		box.Center = dvec3(100.0, 0.0, 0.0);
		box.AxisX = dvec3(0.0, 1.0, 0.0);
		box.AxisY = dvec3(-1.0, 0.0, 0.0);
		box.AxisZ = dvec3(0.0, 0.0, 1.0);
		EXPECT_EQ(box.ToLocal(dvec3(100.0, 5.0, 2.0)), dvec3(5.0, 0.0, 2.0));
		EXPECT_EQ(box.ToWorld(dvec3(5.0, 0.0, 2.0)), dvec3(100.0, 5.0, 2.0));
		// A normal is only turned; adding the centre as for a point would give x = 99.
		EXPECT_EQ(box.ToWorldNormal(dvec3(0.0, 1.0, 0.0)), dvec3(-1.0, 0.0, 0.0));
		// The quarter turn swaps the x and y extents, and the minus sign in AxisY must not make an
		// extent negative.
		EXPECT_EQ(box.EncloseExtent(dvec3(1.0, 2.0, 3.0)), dvec3(2.0, 1.0, 3.0));
		// Sine and cosine of 45 degrees: each horizontal extent becomes 1 * s + 1 * s, about
		// 1.414, while z stays 3.
		const double s = 0.70710678118654752;
		box.AxisX = dvec3(s, s, 0.0);
		box.AxisY = dvec3(-s, s, 0.0);
		dvec3 e = box.EncloseExtent(dvec3(1.0, 1.0, 3.0));
		EXPECT_NEAR(e.x, 2.0 * s, 1e-12);
		EXPECT_NEAR(e.y, 2.0 * s, 1e-12);
		EXPECT_NEAR(e.z, 3.0, 1e-12);
	}
}
