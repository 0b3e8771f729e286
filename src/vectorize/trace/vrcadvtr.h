#pragma once
// The CAD vectorizer: turns one analysed object (the traced chains with a width at every
// step, and the front end's junctions) into a database object of links, nodes and blobs.
#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/trace/vrtracer.h"

// Consumes the trace result (freed here) and returns the new object, not yet in any
// database. Failures end the run through the error log.
VrObject* vrCadVectorizer(VrTraceResult* analysed, const vrRecogParam* param);
