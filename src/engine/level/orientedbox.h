#pragma once

#include "core/vec.h"

// An actor's collision box as a turned frame in double precision, and the
// box tests on which the Harry Potter titles' turned and mesh shapes rest.
// All tests work in the frame of a fixed box centred at the origin with
// half-sizes A; the other box has centre C (or moves from P0 to P1) and
// half-sizes E.

struct OrientedBox
{
	dvec3 Center;
	// The unit axes of the box; a degenerate axis is the zero vector.
	dvec3 AxisX;
	dvec3 AxisY;
	dvec3 AxisZ;
	// The half-sizes along AxisX, AxisY and AxisZ.
	dvec3 HalfExtent;

	// A world point in the box's frame, and back; normals go back without
	// the centre.
	dvec3 ToLocal(const dvec3& point) const;
	dvec3 ToWorld(const dvec3& local) const { return Center + ToWorldNormal(local); }
	dvec3 ToWorldNormal(const dvec3& local) const { return AxisX * local.x + AxisY * local.y + AxisZ * local.z; }
	// The half-sizes in the frame of a box that encloses an axis-aligned
	// world box of half-sizes extent.
	dvec3 EncloseExtent(const dvec3& extent) const;
};

// Whether the boxes overlap by more than 0.003 on every axis; then the
// smallest push-out of the other box along the frame's axes (tried +z, -z,
// +y, -y, +x, -x, a later one only when strictly smaller): its depth and
// its normal.
bool BoxOverlapDepth(const dvec3& a, const dvec3& c, const dvec3& e, dvec3& normal, double& depth);

// The fraction of the move from p0 to p1 at which the moving box first
// touches the fixed one, 0.001 short of the contact, with the face's
// normal; 1 for no contact. A move that starts inside is free unless it
// ends deeper: then 0 with the start's push-out normal.
double SweepBoxThroughBox(const dvec3& a, const dvec3& p0, const dvec3& p1, const dvec3& e, dvec3& normal);
