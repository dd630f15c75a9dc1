// Short name for the button mask header.
#pragma once

#include "input/button_masks.h"
