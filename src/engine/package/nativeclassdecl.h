#pragma once

#include "package/uobject.h"

// Declares a native class that keeps no native state beyond its base's: its own
// type (so casts and the factories tell it apart), its QE_NATIVE_CLASS name and
// the base's (name, class, flags) constructor.
#define QE_DECLARE_NATIVE_CLASS(name, base) \
	class name : public base \
	{ \
		QE_NATIVE_CLASS(name) \
	public: \
		using base::base; \
	};
