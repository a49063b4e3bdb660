#pragma once
// The three modules of the demo playlist, composed in code with synthesised
// samples.
#include "tools/lib/mod_writer.h"

namespace tools {

ModModule VelmoraTune();   // VELMORA.MOD
ModModule ChiptuneTune();  // CHIPTUNE.MOD
ModModule DriftTune();     // DRIFT.MOD

}  // namespace tools
