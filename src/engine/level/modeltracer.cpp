// Line and hull traces through a model's BSP.

#include "level/modeltracer.h"

#include "level/model.h"

TraceHitList ModelTracer::LineTrace(UActor*, UModel*, const dvec3&, double, const dvec3&, double, bool)
{
	return {};
}

bool ModelTracer::LineBlocked(UActor*, UModel*, const dvec3&, double, const dvec3&, double, bool)
{
	return false;
}

TraceHitList ModelTracer::PointCheck(UActor*, UModel*, const vec3&, const vec3&, bool)
{
	return {};
}

TraceHitList ModelTracer::BoxTrace(UActor*, UModel*, const dvec3&, double, const dvec3&, double, const dvec3&, bool)
{
	return {};
}

double ModelTracer::PolygonHitTime(const UModel*, const BspNode&, const dvec3&, double, const dvec3&, double tmax)
{
	return tmax;
}
