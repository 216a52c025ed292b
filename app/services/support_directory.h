#pragma once
// The per-user support folder that holds the assistant's settings ("ai.json"),
// the saved signatures ("signatures") and the signing certificates
// ("certificates"). It is computed on each use (tests move it by setting
// APPDATA) and created only by a writer that needs it.
#include <QString>

namespace vellumor {

// Linux: $APPDATA/Vellumor when APPDATA is set, otherwise the platform's
// per-user data folder (~/.local/share, or $XDG_DATA_HOME) followed by
// "Vellumor". Windows: APPDATA, else HOME, else USERPROFILE, else the temporary
// folder, followed by "\Vellumor".
QString defaultSupportDirectory();

}  // namespace vellumor
