#pragma once
// The hosting layer in one include.
#include "ole/ControlPlugin.h"
#include "ole/ControlRegistry.h"
#include "ole/Errors.h"
#include "ole/Guid.h"
#include "ole/Interfaces.h"
#include "ole/OleControl.h"
