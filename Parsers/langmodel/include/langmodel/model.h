#pragma once

// The whole language model.
#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/facets.h"
#include "langmodel/names.h"
#include "langmodel/projects.h"
#include "langmodel/scopes.h"
#include "langmodel/strings.h"
#include "langmodel/symbol.h"
#include "langmodel/unit_cache.h"
#include "langmodel/writers.h"
