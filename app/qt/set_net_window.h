// The main window's network settings window: made once at start-up with the caption table's texts.
#pragma once

#include "discovery/qt/set_net_dlg.h"

namespace lp {

class LanProbeCore;

// Hidden until a camera's settings are opened; a sent block takes the camera out of the list.
CSetNet* CreateSetNetWindow(LanProbeCore& core, QWidget* parent);

}  // namespace lp
