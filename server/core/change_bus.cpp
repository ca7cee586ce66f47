#include "core/change_bus.h"
