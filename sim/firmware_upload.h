// The firmware upload of a simulated camera (code 'f' on the command port). It takes the connection
// over, checks the announcement (134 bytes, name NUL-padded) and the size frame, reads exactly the
// announced number of bytes, answers subcode 1 when the package's name carries a version of the
// camera's type and 0 otherwise, then flashes: the command port closes for "flash_ms" and the
// camera comes back reporting the package's version.
//
// Fleet-file keys (all optional), in the camera's "command" object:
//   "flash_ms": 2000         how long the camera is away after accepting a package
//   "upload_slow_ms": 20     pause after every 4096 bytes read under the "upload_slow" fault
// Faults ("faults" array):
//   "upload_slow"     reads the content slowly, with a small receive buffer
//   "upload_silent"   reads everything, never answers, never flashes
//   "upload_fault"    reads everything, answers subcode 2 and does not flash
//
// Events: {"event":"upload_started","name","length"}, {"event":"upload_received","bytes","md5"...},
// {"event":"upload_answer","subcode"}, {"event":"upload_bad_frame","why"}, {"event":"flashed","version"}.
#pragma once

namespace lp::sim {

// Registers the handler with the command server (once per process).
void InstallFirmwareUpload();

}  // namespace lp::sim
