#pragma once

// The whole language model.
#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/facets.h"
#include "langmodel/names.h"
#include "langmodel/scopes.h"
#include "langmodel/strings.h"
#include "langmodel/symbol.h"
#include "langmodel/writers.h"
