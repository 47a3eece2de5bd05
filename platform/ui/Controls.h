#pragma once
// The input and display controls as layout-level shells: their properties, a
// default look, and their events (raised by the live window's input routing
// through the Raise* seams). Each family has a header of its own; this one
// includes them all (and BitmapImage, as it always has).
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/ItemsControls.h"
#include "platform/ui/Progress.h"
#include "platform/ui/TextInputs.h"
#include "platform/ui/ToolTip.h"
